// The window benchmarks' measure of a responsive UI thread: how late it comes round to a short timer.
#pragma once

#include <wx/timer.h>

#include <algorithm>
#include <chrono>

namespace vt::bench {

/// Started with a period (5 ms, say), it keeps the longest gap between two ticks. UI thread only.
class CStallWatch : public wxTimer {
public:
    using Clock = std::chrono::steady_clock;

    void Notify() override
    {
        const auto now = Clock::now();
        if (m_last != Clock::time_point{})
            m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    Clock::duration Longest() const { return m_longest; }
    /// When the last tick came (the start of the gap the next tick ends).
    Clock::time_point LastTick() const { return m_last; }
    void Reset()
    {
        m_last = {};
        m_longest = {};
    }

private:
    Clock::time_point m_last{};
    Clock::duration m_longest{};
};

}  // namespace vt::bench
