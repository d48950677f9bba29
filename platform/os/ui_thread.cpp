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

/// Where the hand-over stands: never installed (or Reset), so calls run where they are made; taking calls on the
/// installed UI thread; or ended by Uninstall, so that callers on other threads get default results.
enum class HandOverMode { kNone, kInstalled, kShutDown };

struct HandOverState {
    std::mutex lock;
    std::condition_variable posted;  ///< RunPending waits here while it lingers
    HandOverMode mode = HandOverMode::kNone;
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
    s.mode = HandOverMode::kInstalled;
    s.uiThread = std::this_thread::get_id();
    s.waker = std::move(waker);
}

void CUiThread::Uninstall()
{
    std::deque<std::function<void()>> dropped;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        s.mode = HandOverMode::kShutDown;
        s.waker = nullptr;
        dropped.swap(s.pending);
        s.posted.notify_all();
    }
    // Destroying the queued calls breaks their promises: the waiting workers go on with a default result.
}

void CUiThread::Reset()
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.mode = HandOverMode::kNone;
    s.uiThread = std::thread::id();
    s.waker = nullptr;
}

bool CUiThread::IsUiThread()
{
    auto& s = State();
    std::lock_guard guard(s.lock);
    return s.mode == HandOverMode::kNone || s.uiThread == std::this_thread::get_id();
}

bool CUiThread::Post(std::function<void()> call)
{
    Waker waker;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        if (s.mode != HandOverMode::kInstalled)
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
            if (s.pending.empty() && ran && s.mode == HandOverMode::kInstalled) {
                const auto now = std::chrono::steady_clock::now();
                if (now - start < kBudget) {
                    s.lingering = true;
                    s.posted.wait_until(guard, std::min(now + kLinger, start + kBudget),
                                        [&] { return !s.pending.empty() || s.mode != HandOverMode::kInstalled; });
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
