#include "job_runner.h"

#include "busy_flag.h"

#include <cstdio>
#include <exception>

namespace vt {

CJobRunner::~CJobRunner()
{
    Join();
}

namespace {

/// What an escaped exception says about itself.
std::string ReasonOf(const std::exception_ptr& escaped)
{
    try {
        std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

}  // namespace

bool CJobRunner::Start(std::function<void()> job, EscapeHandler onEscape)
{
    if (IsWorkerActive())
        return false;
    if (m_thread.joinable())
        m_thread.join();  // finished already: only reaps it
    m_active->store(true);
    auto active = m_active;
    m_thread = std::thread([active, job = std::move(job), onEscape = std::move(onEscape)] {
        struct Done {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Done() { flag->store(false); }
        } done{active};
        try {
            job();
        } catch (...) {
            const std::string reason = ReasonOf(std::current_exception());
            if (onEscape) {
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
    return true;
}

bool CJobRunner::IsWorkerActive() const
{
    return m_active->load();
}

void CJobRunner::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace vt
