// The window benchmarks' wait for a condition without blocking the event loop.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <functional>

namespace vt::bench {

/// Runs `then` from the event loop once `done` holds (looked at every 2 ms). One wait at a time. UI thread only.
class CWhen : public wxTimer {
public:
    void Wait(std::function<bool()> done, std::function<void()> then)
    {
        m_done = std::move(done);
        m_then = std::move(then);
        Start(2);
    }
    void Notify() override
    {
        if (!m_done || !m_done())
            return;
        Stop();
        m_done = nullptr;
        wxTheApp->CallAfter(std::move(m_then));
    }

private:
    std::function<bool()> m_done;
    std::function<void()> m_then;
};

}  // namespace vt::bench
