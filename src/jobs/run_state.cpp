#include "run_state.h"

#include "os/busy_flag.h"
#include "os/file_system.h"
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

std::wstring CRunState::GetTempWorkFolder() const
{
    std::wstring base = m_strTempBaseFolder.empty() ? SystemTempFolder() : m_strTempBaseFolder;
    base = WithTrailingSeparator(base);
    const std::wstring folder = base + L"VelmoraMBOXTmp";
    CreateFolder(folder);  // an existing folder is fine; a failure shows when a caller creates its file
    return folder + kPathSeparator;
}

void CRunState::DeleteFolderContents(const std::wstring& folder) const
{
    vt::DeleteFolderContents(folder);
}

void CRunState::CleanupTempWorkFolder() const
{
    const std::wstring folder = GetTempWorkFolder();
    if (FolderExists(folder)) {
        DeleteFolderContents(folder);
        RemoveFolder(folder.substr(0, folder.size() - 1));
    }
}

std::wstring CRunState::MakeTempWorkFileName(const std::wstring& extension) const
{
    return MakeTempFileName(GetTempWorkFolder(), extension);
}

}  // namespace vt
