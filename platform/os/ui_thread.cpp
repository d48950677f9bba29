#include "ui_thread.h"
#include "message_target.h"

#include <deque>
#include <mutex>
#include <thread>

namespace vt {
namespace {

struct HandOverState {
    std::mutex lock;
    bool installed = false;
    std::thread::id uiThread;
    CUiThread::Waker waker;
    std::deque<std::function<void()>> pending;
};

HandOverState& State()
{
    static HandOverState state;
    return state;
}

}  // namespace

void CUiThread::Install(Waker waker)
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.installed = true;
    s.uiThread = std::this_thread::get_id();
    s.waker = std::move(waker);
}

void CUiThread::Uninstall()
{
    std::deque<std::function<void()>> dropped;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        s.installed = false;
        s.uiThread = std::thread::id();
        s.waker = nullptr;
        dropped.swap(s.pending);
    }
    // Destroying the queued calls breaks their promises: the waiting workers go on with a default result.
}

bool CUiThread::IsUiThread()
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    return !s.installed || s.uiThread == std::this_thread::get_id();
}

bool CUiThread::Post(std::function<void()> call)
{
    Waker waker;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        if (!s.installed)
            return false;
        s.pending.push_back(std::move(call));
        waker = s.waker;
    }
    if (waker)
        waker([] { CUiThread::RunPending(); });
    return true;
}

void CUiThread::RunPending()
{
    auto& s = State();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(s.lock);
            if (s.pending.empty())
                return;
            call = std::move(s.pending.front());
            s.pending.pop_front();
        }
        call();
    }
}

LRESULT SendMessageTo(CMessageTarget* target, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return 0;
    return CUiThread::Call([=] { return target->OnMessage(msg, wParam, lParam); });
}

}  // namespace vt
