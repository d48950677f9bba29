/*
 * Gives each calling thread its own numbered sub-folder of a base folder, made at its first call
 * and cached in a thread_local tagged with the object's round number. RemoveAll removes the
 * recorded folders and draws a new round, which makes every thread's cache stale, so its next call
 * makes a fresh folder.
 */
#include "os/thread_folders.h"

#include "os/file_system.h"

#include <atomic>

namespace vt {

std::uint64_t NextThreadStateRound()
{
    static std::atomic<std::uint64_t> rounds{0};
    return ++rounds;
}

CThreadFolders::CThreadFolders(std::wstring base, std::wstring prefix, bool perThread)
    : m_base(std::move(base)), m_prefix(std::move(prefix)), m_perThread(perThread), m_run(NextThreadStateRound())
{
}

CThreadFolders::~CThreadFolders()
{
    RemoveAll();
}

std::wstring CThreadFolders::ForThisThread()
{
    if (!m_perThread)
        return m_base;
    struct Own {
        std::uint64_t run = 0;
        std::wstring folder;
    };
    thread_local Own own;
    std::lock_guard lock(m_lock);
    if (own.run != m_run) {
        own.run = m_run;
        const std::wstring sub = m_base + m_prefix + std::to_wstring(++m_made);
        own.folder = CreateFolderTree(sub) ? WithTrailingSeparator(sub) : m_base;
        if (own.folder != m_base)
            m_folders.push_back(own.folder);
    }
    return own.folder;
}

void CThreadFolders::RemoveAll()
{
    std::lock_guard lock(m_lock);
    for (const std::wstring& folder : m_folders)
        RemoveFolder(folder.substr(0, folder.size() - 1));
    m_folders.clear();
    m_run = NextThreadStateRound();
}

}  // namespace vt
