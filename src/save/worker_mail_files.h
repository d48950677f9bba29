// The temporary mail files of the import workers: files of each thread's own, in a folder of its own, written
// over for mail after mail instead of being made and deleted for each.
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
    struct Pool;

public:
    /// A file lent to one mail (named by its number) until the mail is done: given back, it takes a later mail.
    /// Movable; giving back, and dropping, any thread.
    class CLease {
    public:
        CLease() = default;
        CLease(CLease&& other) noexcept = default;
        CLease& operator=(CLease&& other) noexcept;
        ~CLease() { GiveBack(); }

        bool IsEmpty() const { return !m_file; }
        /// The file; only while the lease holds one.
        CScratchFile& File() { return *m_file; }
        /// Gives the file back for a later mail of the thread it was lent to (its contents go with the next).
        void GiveBack() noexcept;
        /// Ends the lease keeping the file: its path, for the caller to delete. Empty when the lease holds none.
        std::wstring HandOver();

    private:
        friend class CWorkerMailFiles;
        CLease(std::unique_ptr<CScratchFile> file, Pool* pool) : m_file(std::move(file)), m_pool(pool) {}
        std::unique_ptr<CScratchFile> m_file;
        Pool* m_pool = nullptr;
    };

    /// Files named by number with ".eml" in sub-folders of `base` (which ends with a separator), one per
    /// thread; with `perThread` false in `base` itself, for the one thread that writes them.
    CWorkerMailFiles(std::wstring base, bool perThread);
    /// Removes the files and folders (see RemoveAll).
    ~CWorkerMailFiles();
    CWorkerMailFiles(const CWorkerMailFiles&) = delete;
    CWorkerMailFiles& operator=(const CWorkerMailFiles&) = delete;

    /// The calling thread's one file, made at its first call, for mails done before the thread's next: its
    /// name stays. Any thread; the file is the calling thread's alone.
    CScratchFile& ForThisThread();
    /// A file of the calling thread's for mail `number` (from 1), named by it while the mail is in hand: one
    /// given back before, else a new one. Any thread; until given back, the file is the lease's alone.
    CLease LeaseForThisThread(std::uint64_t number);

    /// Deletes the threads' files (not those handed over) and removes the folders when they are empty. Only
    /// once no thread uses its file any more and every lease is given back (the workers have ended).
    void RemoveAll();

private:
    /// The files of one thread.
    struct Pool {
        std::wstring folder;
        std::unique_ptr<CScratchFile> own;  ///< ForThisThread's
        std::mutex lock;
        std::vector<std::unique_ptr<CScratchFile>> free;  ///< given back, ready for the next lease
    };

    Pool& PoolOfThisThread();

    CThreadFolders m_folders;
    std::mutex m_lock;
    std::uint64_t m_run;  ///< which object and which round of files a thread's remembered pool belongs to
    std::vector<std::unique_ptr<Pool>> m_pools;
};

}  // namespace vt
