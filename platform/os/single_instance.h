// The system-wide lock that keeps a second copy of the program from starting.
#pragma once

#include <memory>
#include <string>

class wxSingleInstanceChecker;

namespace vt {

/// Holds the lock named `name` for the life of the object (any thread).
class CSingleInstanceMutex {
public:
    explicit CSingleInstanceMutex(const std::wstring& name);
    ~CSingleInstanceMutex();
    CSingleInstanceMutex(const CSingleInstanceMutex&) = delete;
    CSingleInstanceMutex& operator=(const CSingleInstanceMutex&) = delete;

    /// True exactly when another live process holds a lock of the same name.
    bool IsAlreadyRunning() const { return m_alreadyRunning; }
    /// Any thread: whether an object of this process holds its lock now (so no other copy of the program runs
    /// beside it: what only one copy may do, such as removing what a killed run left, is safe).
    static bool HeldInThisProcess();

private:
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    bool m_alreadyRunning = false;
    bool m_held = false;  ///< this object holds the lock
};

}  // namespace vt
