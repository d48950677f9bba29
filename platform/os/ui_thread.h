// The synchronous hand-over from worker threads to the UI thread.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace vt {

/// Runs calls on the UI thread for any thread and waits for their results.
/// The UI thread never waits for a worker, so a hand-over cannot deadlock.
class CUiThread {
public:
    /// Schedules a wake-up of the UI thread that will call RunPending() there (e.g. wxApp::CallAfter).
    using Waker = std::function<void(std::function<void()>)>;

    /// UI thread only: makes the calling thread the UI thread; `waker` must be safe from any thread.
    static void Install(Waker waker);
    /// UI thread only: ends hand-overs until the next Install. Waiting and later callers on other threads get a
    /// default-constructed result; the thread that was the UI thread still runs its own calls directly.
    static void Uninstall();
    /// Any thread, while no call is being handed over: forgets the UI thread, so that every thread runs its calls
    /// directly again, as in a process that never installed one (tests and command-line tools after a UI ended).
    static void Reset();
    /// Any thread: true on the installed UI thread (and on it after Uninstall), and on every thread while none
    /// was installed or after Reset.
    static bool IsUiThread();
    /// UI thread only: runs the calls handed over so far, in the order they came.
    static void RunPending();

    /// Any thread: runs `f` on the UI thread and returns its result (exceptions of `f` reach the caller).
    template <class F>
    static auto Call(F&& f) -> std::invoke_result_t<F&>
    {
        using R = std::invoke_result_t<F&>;
        if (IsUiThread())
            return f();
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        auto result = task->get_future();
        // Only the queued call owns the task: dropping it at shutdown breaks the promise and frees the worker.
        if (!Post([task = std::move(task)] { (*task)(); }))
            return R();
        try {
            return result.get();
        } catch (const std::future_error&) {  // dropped at shutdown
            return R();
        }
    }

private:
    /// Queues `call` for the UI thread; false when no UI thread takes calls any more.
    static bool Post(std::function<void()> call);
};

}  // namespace vt
