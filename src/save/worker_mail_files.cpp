/*
 * Gives each worker thread its own pool of scratch mail files in its own folder. A thread finds
 * its pool through a thread_local record tagged with the object's round number. A record left by
 * another object, or from before a RemoveAll, does not match, and a new pool is made. A lease
 * takes a free file from the pool or makes a new one, and returns it on reassignment or GiveBack;
 * HandOver passes the file's path out instead. RemoveAll deletes every file and folder and starts
 * a new round.
 */
#include "save/worker_mail_files.h"

#include <utility>

namespace vt {
CWorkerMailFiles::CLease& CWorkerMailFiles::CLease::operator=(CLease&& other) noexcept
{
    if (this != &other) {
        // The lease's own file goes back to its pool before the other lease's file is taken. The
        // other lease is left with neither file nor pool.
        GiveBack();
        m_file = std::move(other.m_file);
        m_pool = std::exchange(other.m_pool, nullptr);
    }
    return *this;
}

void CWorkerMailFiles::CLease::GiveBack() noexcept
{
    if (!m_file)
        return;
    try {
        std::lock_guard lock(m_pool->lock);
        m_pool->free.push_back(std::move(m_file));
    } catch (...) {
        // No room to keep it: the file goes, as a file of its own would.
        m_file->Remove();
    }
    m_file.reset();
}

std::wstring CWorkerMailFiles::CLease::HandOver()
{
    if (!m_file)
        return {};
    std::wstring path = m_file->HandOver();
    m_file.reset();
    return path;
}

CWorkerMailFiles::CWorkerMailFiles(std::wstring base, bool perThread)
    : m_folders(std::move(base), L"w", perThread), m_run(NextThreadStateRound())
{
}

CWorkerMailFiles::~CWorkerMailFiles()
{
    RemoveAll();
}

CWorkerMailFiles::Pool& CWorkerMailFiles::PoolOfThisThread()
{
    struct Own {
        std::uint64_t run = 0;
        Pool* pool = nullptr;
    };
    thread_local Own own;
    std::lock_guard lock(m_lock);
    if (own.run != m_run || !own.pool) {
        auto pool = std::make_unique<Pool>();
        pool->folder = m_folders.ForThisThread();
        m_pools.push_back(std::move(pool));
        own.run = m_run;
        own.pool = m_pools.back().get();
    }
    return *own.pool;
}

CScratchFile& CWorkerMailFiles::ForThisThread()
{
    Pool& pool = PoolOfThisThread();
    if (!pool.own)
        pool.own = std::make_unique<CScratchFile>(pool.folder, L".eml");
    return *pool.own;
}

CWorkerMailFiles::CLease CWorkerMailFiles::LeaseForThisThread(std::uint64_t number)
{
    Pool& pool = PoolOfThisThread();
    std::unique_ptr<CScratchFile> file;
    {
        std::lock_guard lock(pool.lock);
        if (!pool.free.empty()) {
            file = std::move(pool.free.back());
            pool.free.pop_back();
        }
    }
    if (!file)
        file = std::make_unique<CScratchFile>(pool.folder, L".eml");
    file->Renumber(number);
    return CLease(std::move(file), &pool);
}

void CWorkerMailFiles::RemoveAll()
{
    std::lock_guard lock(m_lock);
    for (const auto& pool : m_pools) {
        // The pool's own file is removed under m_lock alone. The free list also needs the pool's
        // lock, because leases return files to it from their threads.
        if (pool->own)
            pool->own->Remove();
        std::lock_guard poolLock(pool->lock);
        for (const auto& file : pool->free)
            file->Remove();
    }
    m_pools.clear();
    m_folders.RemoveAll();
    m_run = NextThreadStateRound();
}

}  // namespace vt
