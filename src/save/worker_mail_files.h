// The temporary mail file of each import worker: one file per thread, in a folder of its own, rewritten for
// every mail the thread writes.
#pragma once

#include "os/scratch_file.h"
#include "os/thread_folders.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt {

class CWorkerMailFiles {
public:
    /// Files named by number with ".eml" in sub-folders of `base` (which ends with a separator), one per
    /// thread; with `perThread` false in `base` itself, for the one thread that writes them.
    CWorkerMailFiles(std::wstring base, bool perThread);
    /// Removes the files and folders (see RemoveAll).
    ~CWorkerMailFiles();
    CWorkerMailFiles(const CWorkerMailFiles&) = delete;
    CWorkerMailFiles& operator=(const CWorkerMailFiles&) = delete;

    /// The calling thread's file, made at its first call. Any thread; the file is the calling thread's alone.
    CScratchFile& ForThisThread();

    /// Deletes every thread's file (not those handed over) and removes the folders when they are empty. Only
    /// once no thread uses its file any more (the workers have ended).
    void RemoveAll();

private:
    CThreadFolders m_folders;
    std::mutex m_lock;
    std::uint64_t m_run;  ///< which object and which round of files a thread's remembered file belongs to
    std::vector<std::unique_ptr<CScratchFile>> m_files;
};

}  // namespace vt
