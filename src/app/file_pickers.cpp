/*
 * Supplies the open-file and folder pickers through one replaceable slot. FilePickers returns the
 * object set by SetFilePickers, or else a static CSystemFilePickers built on wxFileDialog and
 * wxDirDialog. BrowseForFolder goes through that slot, so replaced pickers also drive its folder
 * check and its warning box.
 */
#include "app/file_pickers.h"

#include "os/file_system.h"
#include "os/text_convert.h"
#include "res/string_table.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace vt {

namespace {

class CSystemFilePickers : public IFilePickers {
public:
    bool PickFiles(std::vector<std::wstring>& paths) override
    {
        wxFileDialog picker(nullptr, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                            wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_MULTIPLE);
        if (picker.ShowModal() != wxID_OK)
            return false;
        wxArrayString chosen;
        // GetPaths yields the full path of every chosen file; they are appended, so entries
        // already in `paths` stay.
        picker.GetPaths(chosen);
        for (const wxString& path : chosen)
            paths.push_back(path.ToStdWstring());
        return true;
    }

    std::wstring PickFolder(wxWindow* owner, const std::wstring& title) override
    {
        wxDirDialog browser(owner, title, wxEmptyString, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (browser.ShowModal() != wxID_OK)
            return {};
        return browser.GetPath().ToStdWstring();
    }
};

std::shared_ptr<IFilePickers>& Current()
{
    static std::shared_ptr<IFilePickers> pickers;
    return pickers;
}

}  // namespace

IFilePickers& FilePickers()
{
    static CSystemFilePickers system;
    // The system pickers are created on the first call and kept for the process; setting null
    // falls back to them.
    return Current() ? *Current() : static_cast<IFilePickers&>(system);
}

void SetFilePickers(std::shared_ptr<IFilePickers> pickers)
{
    Current() = std::move(pickers);
}

std::wstring BrowseForFolder(wxWindow* owner, const std::wstring& title, const MessageBoxFn& fnBox)
{
    // Trimming comes before the existence check, so a path with stray blanks still passes; a
    // cancel gives an empty text and goes straight to the warning.
    const std::wstring path = TrimWhiteSpace(FilePickers().PickFolder(owner, title));
    if (!path.empty() && FolderExists(path))
        return path;
    fnBox(kMsgSelectValidFolder, kAppTitle, wxOK | wxICON_INFORMATION, owner);
    return {};
}

}  // namespace vt
