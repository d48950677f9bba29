/*
 * Helpers for file commands: a save dialog that asks before overwriting, a log line handed to the
 * frame by message, and a failure message that may also be logged.
 */
#include "app/file_command_support.h"

#include "app/file_dialog.h"
#include "app/main_frame.h"
#include "os/user_messages.h"

#include <wx/msgdlg.h>

namespace vt {
namespace {

constexpr std::size_t kMaxErrorText = 1024;  // the longest failure text a message shows

}  // namespace

std::wstring AskForFileToSave(const wchar_t* filter, const wchar_t* defaultExt, wxWindow* owner)
{
    FileDialogRequest request;
    request.bSave = true;
    request.strFilter = filter;
    request.strDefaultExt = defaultExt;
    request.bOverwritePrompt = true;
    request.pOwner = owner;
    return ShowFileDialog(request);
}

void AppendLogLine(CMainFrame& frame, const std::wstring& line)
{
    // The line travels through the frame's m_strLogLine, which is set before WM_APPEND_LOG is
    // sent.
    frame.m_strLogLine = line;
    SendMessageTo(&frame, WM_APPEND_LOG);
}

void ShowFileFailure(CMainFrame& frame, const std::wstring& text, bool toLog)
{
    if (toLog)
        AppendLogLine(frame, text);
    // The box shows at most the first 1024 characters, while the log gets the full text.
    frame.MessageBox(text.size() > kMaxErrorText ? text.substr(0, kMaxErrorText) : text, wxOK | wxICON_INFORMATION);
}

}  // namespace vt
