/*
 * Runs one job at a time on its own thread: Start claims a shared busy flag by compare-exchange,
 * and the worker clears it when the job returns or throws. Each new thread replaces the stored
 * one, and Start then joins the finished one it replaced; Join and the destructor join the last.
 */
#include "job_runner.h"

#include "busy_flag.h"
#include "escaped_error.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

namespace vt {

CJobRunner::~CJobRunner()
{
    Join();
}

bool CJobRunner::Start(std::function<void()> job, EscapeHandler onEscape)
{
    // Only one caller gets past this while no worker runs, so two threads cannot both start a job.
    bool idle = false;
    if (!m_active->compare_exchange_strong(idle, true))
        return false;
    auto active = m_active;
    std::thread worker;
    try {
        worker = std::thread([active, job = std::move(job), onEscape = std::move(onEscape)] {
            struct Done {
                std::shared_ptr<std::atomic<bool>> flag;
                // Runs on every way out of the thread, so the flag clears even after an escaped
                // error.
                ~Done() { flag->store(false); }
            } done{active};
            try {
                job();
            } catch (...) {
                const std::string reason = CurrentErrorReason();
                if (onEscape) {
                    // Anything the handler throws is swallowed, so nothing leaves the thread.
                    try {
                        onEscape(reason);
                    } catch (...) {
                    }
                } else {
                    std::fprintf(stderr, "A job ended on an unexpected error: %s\n", reason.c_str());
                    ProcessBusyFlag().Set(0);
                }
            }
        });
    } catch (const std::system_error&) {  // no thread could be made: nothing started
        m_active->store(false);
        return false;
    }
    std::thread finished;
    {
        std::lock_guard guard(m_threadLock);
        finished = std::exchange(m_thread, std::move(worker));
    }
    if (finished.joinable())
        finished.join();  // its job has returned already: only reaps it
    return true;
}

bool CJobRunner::IsWorkerActive() const
{
    return m_active->load();
}

void CJobRunner::Join()
{
    std::thread last;
    {
        std::lock_guard guard(m_threadLock);
        // Taken under the lock and joined outside it, so a Start meanwhile is not blocked.
        last = std::move(m_thread);
    }
    if (last.joinable())
        last.join();
}

}  // namespace vt
