// Runs long jobs on a worker thread, one at a time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vt {

/// Starts worker threads and knows whether the last one is still finishing (after Stop, say).
class CJobRunner {
public:
    CJobRunner() = default;
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;
    /// Waits for the last worker: call only after the UI hand-over was uninstalled (or from no UI thread).
    ~CJobRunner();

    /// Any thread, also from several at once: starts `job` on a new worker; false (nothing started) while the
    /// last worker still runs, or when no thread can be made.
    bool Start(std::function<void()> job);
    /// Any thread: true from Start until the worker's job has returned.
    bool IsWorkerActive() const;
    /// Not from the UI thread while a worker may hand calls over: waits for the last worker. One thread at a
    /// time: a second caller meanwhile returns at once.
    void Join();

private:
    std::mutex m_threadLock;  ///< guards m_thread between Start and Join on different threads
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_active = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vt
