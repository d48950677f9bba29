// The save's heap wrapper of a store session: made empty, then asked to create its session object.
#pragma once

#include "rdo/rdo_session.h"

#include <functional>
#include <memory>
#include <string>

namespace vt {

/// Holds one rdo::RDOSession once CreateDispatch made it; deleting the wrapper releases it. Made on the UI
/// thread by the Save command and handed to the save thread, which alone uses it from then on.
class CRdoSession {
public:
    /// Makes the sessions the wrappers create (tests: another settings file, or a failing creation).
    using Factory = std::function<std::unique_ptr<rdo::RDOSession>()>;

    /// Any thread: replaces the factory of every later CreateDispatch (an empty one restores the default,
    /// which makes sessions over the program's own settings).
    static void SetFactory(Factory factory);

    /// Creates the session object; false when it cannot be made.
    bool CreateDispatch();
    rdo::RDOSession* Get() const { return m_session.get(); }
    rdo::RDOSession* operator->() const { return m_session.get(); }
    explicit operator bool() const { return m_session != nullptr; }

private:
    std::unique_ptr<rdo::RDOSession> m_session;
};

/// Deletes the wrapper (releasing its session, which closes what it opened); an empty pointer is left alone.
void DeleteSessionDispatch(std::unique_ptr<CRdoSession>& session);

}  // namespace vt
