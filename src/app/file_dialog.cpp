/*
 * Routes every file dialog through one function slot: ShowFileDialog runs the function stored by
 * SetFileDialogFunction when one is set, and ShowSystemFileDialog otherwise. The system path
 * builds a wxFileDialog from the request. For a save with a default extension, it adds that
 * extension itself and asks the replace question again, because the dialog could not ask it about
 * the extended name.
 */
#include "app/file_dialog.h"

#include "os/file_system.h"
#include "os/text_convert.h"
#include "res/string_table.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace vt {
namespace {

FileDialogFn& CurrentFunction()
{
    // A function-local static, so the slot exists before its first use; an empty std::function
    // means the system dialogs.
    static FileDialogFn fn;
    return fn;
}

bool NameHasExtension(const std::wstring& path)
{
    // Only the text after the last separator is searched, so a dot in a folder name does not count
    // as an extension.
    const auto sep = path.find_last_of(kPathSeparator);
    const std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    return name.find(L'.') != std::wstring::npos;
}

}  // namespace

std::wstring ShowFileDialog(const FileDialogRequest& request)
{
    const FileDialogFn& fn = CurrentFunction();
    return fn ? fn(request) : ShowSystemFileDialog(request);
}

void SetFileDialogFunction(FileDialogFn fn)
{
    CurrentFunction() = std::move(fn);
}

std::wstring ShowSystemFileDialog(const FileDialogRequest& request)
{
    long style = request.bSave ? wxFD_SAVE : wxFD_OPEN;
    if (request.bSave && request.bOverwritePrompt)
        style |= wxFD_OVERWRITE_PROMPT;
    if (!request.bSave && request.bFileMustExist)
        style |= wxFD_FILE_MUST_EXIST;
    const wxString title = request.strTitle.empty() ? wxString(wxFileSelectorPromptStr)
                                                    : wxString(request.strTitle.c_str());
    wxFileDialog dialog(request.pOwner, title, wxString(), wxString(), wxString(request.strFilter.c_str()), style);
    // The dialog reopens only when the user declines to replace the extended name.
    for (;;) {
        if (dialog.ShowModal() != wxID_OK)
            return {};
        std::wstring path = dialog.GetPath().ToStdWstring();
        if (!request.bSave || request.strDefaultExt.empty() || NameHasExtension(path))
            return path;
        // The dialog asked about the name as typed; the name with the extension may exist as well.
        path += L"." + request.strDefaultExt;
        // For "report" with the default extension "csv" the path is now "report.csv", and only
        // that name is checked for an existing file.
        if (!request.bOverwritePrompt || !FileExists(path))
            return path;
        const wxString question = wxString(path.c_str()) + " already exists.\nDo you want to replace it?";
        if (wxMessageBox(question, kAppTitle, wxYES_NO | wxICON_QUESTION, request.pOwner) == wxYES)
            return path;
    }
}

}  // namespace vt
