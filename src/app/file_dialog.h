// The system's save and open file dialogs behind one replaceable function, so that tests hand them paths.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace vt {

/// What a file dialog is asked to show.
struct FileDialogRequest {
    bool bSave = true;              ///< a save-as dialog; else an open dialog
    std::wstring strFilter;         ///< "shown text|pattern" pairs, joined by "|"
    std::wstring strDefaultExt;     ///< save only: added with a dot when the chosen name has no extension
    std::wstring strTitle;          ///< empty: the system's own title
    bool bOverwritePrompt = false;  ///< ask before an existing file is replaced
    bool bFileMustExist = false;    ///< open only: the chosen file must exist
    bool bHideReadOnly = false;     ///< no "open as read-only" choice (the platform dialogs never offer one)
    wxWindow* pOwner = nullptr;     ///< null: no owner window
};

/// Shows the dialog; the chosen full path, or an empty text when the user cancelled. UI thread only.
using FileDialogFn = std::function<std::wstring(const FileDialogRequest& request)>;

/// UI thread only. Runs the current dialog function (the system's dialogs unless a test replaced them).
std::wstring ShowFileDialog(const FileDialogRequest& request);
/// UI thread only. Replaces the dialog function; an empty function puts the system's dialogs back.
void SetFileDialogFunction(FileDialogFn fn);
/// UI thread only. The system's dialogs (wxFileDialog).
std::wstring ShowSystemFileDialog(const FileDialogRequest& request);

}  // namespace vt
