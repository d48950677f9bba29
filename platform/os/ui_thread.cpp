#include "ui_thread.h"
#include "message_target.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vt {
namespace {

// A worker that hands over a stream of calls (a log line per mail) posts its next call a few microseconds after
// the last one returned. Waking the UI thread's event loop for each of them costs far more than the call itself
// (an idle pass over every window each time), so after running calls RunPending waits a moment for the next one
// and takes it without a new wake-up, within a time budget that keeps the window responsive.
constexpr auto kLinger = std::chrono::microseconds(300);  ///< how long RunPending waits for one more call
constexpr auto kBudget = std::chrono::milliseconds(1);    ///< no more waiting after this long in one RunPending

struct HandOverState {
    std::mutex lock;
    std::condition_variable posted;  ///< RunPending waits here while it lingers
    bool installed = false;
    bool lingering = false;  ///< RunPending waits for calls: Post needs no wake-up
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
        if (s.lingering) {
            s.posted.notify_one();
            return true;
        }
        waker = s.waker;
    }
    if (waker)
        waker([] { CUiThread::RunPending(); });
    return true;
}

void CUiThread::RunPending()
{
    auto& s = State();
    const auto start = std::chrono::steady_clock::now();
    bool ran = false;
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock guard(s.lock);
            if (s.pending.empty() && ran && s.installed) {
                const auto now = std::chrono::steady_clock::now();
                if (now - start < kBudget) {
                    s.lingering = true;
                    s.posted.wait_until(guard, std::min(now + kLinger, start + kBudget),
                                        [&] { return !s.pending.empty() || !s.installed; });
                    s.lingering = false;
                }
            }
            if (s.pending.empty())
                return;
            call = std::move(s.pending.front());
            s.pending.pop_front();
        }
        call();
        ran = true;
    }
}

LRESULT SendMessageTo(CMessageTarget* target, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return 0;
    return CUiThread::Call([=] { return target->OnMessage(msg, wParam, lParam); });
}

}  // namespace vt
