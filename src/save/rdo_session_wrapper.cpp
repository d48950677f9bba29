/*
 * Keeps one process-wide session factory behind a mutex. Each CreateDispatch builds its session
 * from a copy of that factory, or makes a default session when the factory is empty, and ends with
 * an empty wrapper if creation throws.
 */
#include "save/rdo_session_wrapper.h"

#include <mutex>

namespace vt {
namespace {

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

CRdoSession::Factory& FactorySlot()
{
    static CRdoSession::Factory factory;
    return factory;
}

}  // namespace

void CRdoSession::SetFactory(Factory factory)
{
    std::lock_guard guard(FactoryLock());
    FactorySlot() = std::move(factory);
}

bool CRdoSession::CreateDispatch()
{
    Factory factory;
    {
        std::lock_guard guard(FactoryLock());
        // The factory is copied under the lock and called outside it, so a slow or throwing
        // factory never holds up SetFactory callers.
        factory = FactorySlot();
    }
    try {
        m_session = factory ? factory() : std::make_unique<rdo::RDOSession>();
    } catch (...) {
        m_session.reset();
    }
    return m_session != nullptr;
}

void DeleteSessionDispatch(std::unique_ptr<CRdoSession>& session)
{
    session.reset();  // the session's destructor closes its stores and raises nothing
}

}  // namespace vt
