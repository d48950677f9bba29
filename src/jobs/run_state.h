// The run state every job shares: the busy flag, the chosen files and options, the temporary work folder.
#pragma once

#include <string>
#include <vector>

namespace vt {

/// Save types of the "Save output" dialog.
enum : int {
    SAVE_SEPARATE_PST = 1,
    SAVE_SINGLE_PST = 2,
    SAVE_EML = 3,
    SAVE_MSG = 4,
    SAVE_RTF = 5,
    SAVE_HTML = 6,
};

/// The application's shared state; part of the application object. Any thread (jobs run one at a time).
class CRunState {
public:
    CRunState() = default;
    virtual ~CRunState();

    /// Any thread: stores the busy flag (1 while a job runs; 0 asks every loop to stop) and returns it.
    int SetProcessRunning(int running);
    /// Any thread.
    int IsProcessRunning() const;

    /// Any thread: "VelmoraMBOXTmp" inside the temporary base folder (the system's temporary folder when
    /// none was chosen), with a trailing separator; creates it when missing. Never fails towards the caller.
    std::wstring GetTempWorkFolder() const;
    /// Any thread: deletes every file and sub-folder below `folder`; the folder stays. What cannot go stays.
    void DeleteFolderContents(const std::wstring& folder) const;
    /// Any thread: empties and removes the temporary work folder.
    void CleanupTempWorkFolder() const;
    /// Any thread: empties and removes the work folder under the temporary base folder `base` (the system's
    /// temporary folder when empty), if it is there.
    static void CleanupTempWorkFolderUnder(const std::wstring& base);
    /// Any thread: whether temporary files can be made in the work folder under `base` (the folder is made for
    /// the test and removed again when it was not there); false with the system's reason.
    static bool CanMakeTempFilesUnder(const std::wstring& base, std::wstring& reason);
    /// Any thread: a new unique temporary file name in the work folder ending in `extension` (".eml", ...).
    std::wstring MakeTempWorkFileName(const std::wstring& extension) const;

    int m_nVisualStyle = 0;
    int m_bHiColorIcons = 1;
    std::wstring m_strTempBaseFolder;
    int m_nSaveType = 0;
    int m_bSaveFolderHierarchy = 0;
    int m_bAttachPstToOutlook = 0;
    std::wstring m_strDestinationFolder;
    std::vector<std::wstring> m_arrMboxFiles;
};

}  // namespace vt
