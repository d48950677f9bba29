#include "job_runner.h"

namespace vt {

CJobRunner::~CJobRunner()
{
    Join();
}

bool CJobRunner::Start(std::function<void()> job)
{
    if (IsWorkerActive())
        return false;
    if (m_thread.joinable())
        m_thread.join();  // finished already: only reaps it
    m_active->store(true);
    auto active = m_active;
    m_thread = std::thread([active, job = std::move(job)] {
        struct Done {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Done() { flag->store(false); }
        } done{active};
        job();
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
