// A sub-folder of one folder for each thread that makes and deletes files in it: files made and deleted by
// several threads in one folder wait for each other in the kernel.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vt {

/// A number that no earlier call gave: marks a round of per-thread state (thread_local), so that a thread tells
/// whether what it remembers belongs to the object and round in hand. Any thread.
std::uint64_t NextThreadStateRound();

class CThreadFolders {
public:
    /// Sub-folders of `base` (which ends with a separator) named `prefix` and a number from 1; with `perThread`
    /// false every thread is given `base` itself.
    CThreadFolders(std::wstring base, std::wstring prefix, bool perThread);
    /// Removes the folders made (see RemoveAll).
    ~CThreadFolders();
    CThreadFolders(const CThreadFolders&) = delete;
    CThreadFolders& operator=(const CThreadFolders&) = delete;

    /// The calling thread's folder, with a trailing separator: made at its first call, `base` when it cannot
    /// be made. Any thread.
    std::wstring ForThisThread();

    /// Removes the folders made so far, each only when it is empty; a later call of ForThisThread makes a new
    /// one. Only once no thread uses its folder any more (the threads have ended).
    void RemoveAll();

private:
    const std::wstring m_base;
    const std::wstring m_prefix;
    const bool m_perThread;
    std::mutex m_lock;
    std::uint64_t m_run;  ///< which object and which round of folders a thread's remembered folder belongs to
    std::uint64_t m_made = 0;
    std::vector<std::wstring> m_folders;
};

}  // namespace vt
