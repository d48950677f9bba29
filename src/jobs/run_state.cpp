/*
 * Keeps the busy flag in the process-wide flag and manages one work folder with a fixed name under
 * the chosen base folder (or the system's temporary folder). Callers get the folder with a
 * trailing separator, and it is created on every request. Cleanup empties the folder and then
 * removes it. The write test creates the folder only for the test.
 */
#include "run_state.h"

#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/system_error_text.h"
#include "os/text_convert.h"

namespace vt {

CRunState::~CRunState()
{
    m_arrMboxFiles.clear();
}

int CRunState::SetProcessRunning(int running)
{
    return ProcessBusyFlag().Set(running);
}

int CRunState::IsProcessRunning() const
{
    return ProcessBusyFlag().Get();
}

namespace {

/// The work folder under `base` (the system's temporary folder when empty), without a trailing separator.
std::wstring WorkFolderUnder(const std::wstring& base)
{
    return WithTrailingSeparator(base.empty() ? SystemTempFolder() : base) + L"VelmoraMBOXTmp";
}

}  // namespace

bool CRunState::CanMakeTempFilesUnder(const std::wstring& base, std::wstring& reason)
{
    const std::wstring folder = WorkFolderUnder(base);
    // Knowing whether the folder existed lets the test remove only a folder it created itself.
    const bool existed = FolderExists(folder);
    // Clearing the last error first keeps reason about this call's failure, not an earlier one.
    ClearLastSystemError();
    if (!existed && !CreateFolder(folder)) {
        reason = LastSystemErrorText();
        return false;
    }
    ClearLastSystemError();
    const bool ok = !MakeTempFileName(folder, L".tmp").empty();
    if (!ok)
        reason = LastSystemErrorText();
    if (!existed)
        RemoveFolder(folder);
    return ok;
}

std::wstring CRunState::GetTempWorkFolder() const
{
    const std::wstring folder = WorkFolderUnder(m_strTempBaseFolder);
    CreateFolder(folder);  // an existing folder is fine; a failure shows when a caller creates its file
    return folder + kPathSeparator;
}

void CRunState::DeleteFolderContents(const std::wstring& folder) const
{
    vt::DeleteFolderContents(folder);
}

void CRunState::CleanupTempWorkFolder() const
{
    CleanupTempWorkFolderUnder(m_strTempBaseFolder);
}

void CRunState::CleanupTempWorkFolderUnder(const std::wstring& base)
{
    const std::wstring folder = WorkFolderUnder(base);
    if (FolderExists(folder)) {
        // The contents go first, since the folder itself can only be removed afterwards.
        vt::DeleteFolderContents(folder + kPathSeparator);
        RemoveFolder(folder);
    }
}

std::wstring CRunState::MakeTempWorkFileName(const std::wstring& extension) const
{
    // Going through GetTempWorkFolder recreates the folder, so names still work after a cleanup
    // removed it.
    return MakeTempFileName(GetTempWorkFolder(), extension);
}

}  // namespace vt
