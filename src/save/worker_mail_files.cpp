#include "save/worker_mail_files.h"

#include <atomic>

namespace vt {
namespace {

std::uint64_t NextRun()
{
    static std::atomic<std::uint64_t> runs{0};
    return ++runs;
}

}  // namespace

CWorkerMailFiles::CWorkerMailFiles(std::wstring base, bool perThread)
    : m_folders(std::move(base), L"w", perThread), m_run(NextRun())
{
}

CWorkerMailFiles::~CWorkerMailFiles()
{
    RemoveAll();
}

CScratchFile& CWorkerMailFiles::ForThisThread()
{
    struct Own {
        std::uint64_t run = 0;
        CScratchFile* file = nullptr;
    };
    thread_local Own own;
    std::lock_guard lock(m_lock);
    if (own.run != m_run || !own.file) {
        m_files.push_back(std::make_unique<CScratchFile>(m_folders.ForThisThread(), L".eml"));
        own.run = m_run;
        own.file = m_files.back().get();
    }
    return *own.file;
}

void CWorkerMailFiles::RemoveAll()
{
    std::lock_guard lock(m_lock);
    for (const auto& file : m_files)
        file->Remove();
    m_files.clear();
    m_folders.RemoveAll();
    m_run = NextRun();
}

}  // namespace vt
