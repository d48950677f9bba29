// How a job reports to the frame: log lines, caption text, preview path and progress, all through SendMessageTo.
#pragma once

#include "os/message_target.h"
#include "os/user_messages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// A text message (WM_APPEND_LOG, WM_SET_CAPTION_TEXT, WM_NAVIGATE_PREVIEW) sent by a job carries its text in
// lParam: a pointer to a std::wstring that stays valid for the call (SendMessageTo waits). An lParam of 0 means
// the text was written into the frame's member first. WM_NAVIGATE_PREVIEW may carry in wParam a pointer to the
// page of its file already rendered (a std::string of UTF-8 HTML, valid for the call); 0 means the browser reads
// the file itself.

/// wParam 1 shows the status-bar progress bar; 0 hides it and sets its position to 0. Answers 1.
constexpr unsigned WM_SHOW_PROGRESS = WM_USER + 190;
/// Shows the text lParam points to in an information box owned by the frame; answers when the box is closed.
constexpr unsigned WM_SHOW_JOB_MESSAGE = WM_USER + 191;
/// Appends the lines lParam points to (a std::vector<std::wstring>) to the "Log Window" list, in one step.
constexpr unsigned WM_APPEND_LOG_LINES = WM_USER + 192;

/// Any thread: appends `line` to the "Log Window" list.
void SendLogLine(CMessageTarget* target, const std::wstring& line);
/// Any thread: appends `lines` to the "Log Window" list with one hand-over.
void SendLogLines(CMessageTarget* target, const std::vector<std::wstring>& lines);
/// Any thread: shows `text` in the caption bar.
void SendCaptionText(CMessageTarget* target, const std::wstring& text);
/// Any thread: shows the file at `path` in the preview browser. `page`, when given, is that file's page already
/// rendered (UTF-8 HTML): the browser shows it and does not read the file.
void SendPreviewPath(CMessageTarget* target, const std::wstring& path, const std::string* page = nullptr);
/// Any thread: the status-bar progress bar gets the range `lower` to `upper` (32-bit) and position 0.
void SendProgressRange(CMessageTarget* target, std::int32_t lower, std::int32_t upper);
/// Any thread: the status-bar progress bar moves to `pos`.
void SendProgressPos(CMessageTarget* target, std::int32_t pos);

/// Any thread: shows (true) or hides (false) the status-bar progress bar.
void SendShowProgress(CMessageTarget* target, bool show);
/// Any thread: shows `text` in the frame's information box and returns when the user has closed it.
void SendJobMessage(CMessageTarget* target, const std::wstring& text);

/// The text a text message carries: *lParam when it is set, else `member`. UI thread only (the frame's handler).
inline const std::wstring& MessageText(LPARAM lParam, const std::wstring& member)
{
    return lParam ? *reinterpret_cast<const std::wstring*>(lParam) : member;
}

/// The log line that names a mail a job could not handle: mailbox path, mail number and reason.
std::wstring MailFailureLine(const std::wstring& mailboxPath, std::size_t mailNumber, const std::wstring& reason);

/// Why the mails a job did not get to were not handled: "the <job> ended on an unexpected error: <reason>".
std::wstring UnexpectedEndReason(const std::wstring& job, const std::string& reason);
/// The log line of a job that an unexpected error ended: the mail in hand (`mailNumber` from 1) with
/// MailFailureLine, or with no mail in hand (0) "The <job> of <mailbox> ended: " and the same reason.
std::wstring UnexpectedEndLine(const std::wstring& job, const std::wstring& mailboxPath, std::size_t mailNumber,
                               const std::string& reason);

}  // namespace vt
