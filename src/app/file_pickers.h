// The system pickers the dialogs use (multi-select open-file picker, folder browser), behind a replaceable
// interface, and the folder browse that the "Select File" and "Save output" dialogs share.
#pragma once

#include "app/message_box.h"

#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace vt {

/// The pickers. UI thread only: a worker that needs one hands the call to the UI thread and waits.
class IFilePickers {
public:
    virtual ~IFilePickers() = default;
    /// The multi-select open-file picker with no owner and no filter; false when cancelled.
    virtual bool PickFiles(std::vector<std::wstring>& paths) = 0;
    /// The folder browser with `title`, owned by `owner`; empty when cancelled.
    virtual std::wstring PickFolder(wxWindow* owner, const std::wstring& title) = 0;
};

/// The pickers in use: the system's (wxFileDialog, wxDirDialog) unless a test replaced them. UI thread only.
IFilePickers& FilePickers();
/// Replaces the pickers; null brings the system's back. UI thread only.
void SetFilePickers(std::shared_ptr<IFilePickers> pickers);

inline constexpr const wchar_t* kMsgSelectValidFolder = L"Please select valid folder path.";

/// The folder browse of the dialogs: the browser with `title`, the chosen path trimmed of white space; returns it
/// when it names an existing folder. Otherwise (also when cancelled) shows "Please select valid folder path."
/// through `fnBox` owned by `owner` and returns an empty text. UI thread only.
std::wstring BrowseForFolder(wxWindow* owner, const std::wstring& title, const MessageBoxFn& fnBox);

}  // namespace vt
