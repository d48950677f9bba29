/*
 * Turns each job report into one message to the frame through SendMessageTo, passing texts, line
 * lists and the rendered page by address; the addresses stay valid because SendMessageTo waits for
 * the frame's handler. Also builds the log lines for a mail that failed or a job an unexpected
 * error ended.
 */
#include "jobs/job_messages.h"

#include "os/text_convert.h"

namespace vt {

namespace {
// The address of the caller's own string, so it is valid only while the sending call lasts.
LPARAM TextParam(const std::wstring& text)
{
    return reinterpret_cast<LPARAM>(&text);
}
}  // namespace

void SendLogLine(CMessageTarget* target, const std::wstring& line)
{
    SendMessageTo(target, WM_APPEND_LOG, 0, TextParam(line));
}

void SendLogLines(CMessageTarget* target, const std::vector<std::wstring>& lines)
{
    // The whole vector goes over in one message, so many lines cost a single wait for the UI
    // thread.
    SendMessageTo(target, WM_APPEND_LOG_LINES, 0, reinterpret_cast<LPARAM>(&lines));
}

void SendCaptionText(CMessageTarget* target, const std::wstring& text)
{
    SendMessageTo(target, WM_SET_CAPTION_TEXT, 0, TextParam(text));
}

void SendPreviewPath(CMessageTarget* target, const std::wstring& path, const std::string* page)
{
    // The page pointer rides in wParam; a null `page` gives 0, which tells the frame to let the
    // browser read the file itself.
    SendMessageTo(target, WM_NAVIGATE_PREVIEW, reinterpret_cast<WPARAM>(page), TextParam(path));
}

void SendProgressRange(CMessageTarget* target, std::int32_t lower, std::int32_t upper)
{
    // The lower bound travels as its 32-bit unsigned pattern in wParam (for example -1 becomes
    // 0xFFFFFFFF) and the upper one in lParam.
    SendMessageTo(target, WM_SET_PROGRESS_RANGE, static_cast<WPARAM>(static_cast<std::uint32_t>(lower)),
                  static_cast<LPARAM>(upper));
}

void SendProgressPos(CMessageTarget* target, std::int32_t pos)
{
    SendMessageTo(target, WM_SET_PROGRESS_POS, static_cast<WPARAM>(static_cast<std::uint32_t>(pos)), 0);
}

void SendShowProgress(CMessageTarget* target, bool show)
{
    SendMessageTo(target, WM_SHOW_PROGRESS, show ? 1 : 0, 0);
}

void SendJobMessage(CMessageTarget* target, const std::wstring& text)
{
    SendMessageTo(target, WM_SHOW_JOB_MESSAGE, 0, TextParam(text));
}

std::wstring MailFailureLine(const std::wstring& mailboxPath, std::size_t mailNumber, const std::wstring& reason)
{
    return L"Mail " + std::to_wstring(mailNumber) + L" of " + mailboxPath + L" was not processed: " + reason;
}

std::wstring UnexpectedEndReason(const std::wstring& job, const std::string& reason)
{
    return L"the " + job + L" ended on an unexpected error: " + FromUtf8(reason);
}

std::wstring UnexpectedEndLine(const std::wstring& job, const std::wstring& mailboxPath, std::size_t mailNumber,
                               const std::string& reason)
{
    const std::wstring why = UnexpectedEndReason(job, reason);
    // A mail number of 0 means no mail was in hand: for job L"listing", mailbox P and 0 the line
    // is "The listing of P ended: the listing ended on an unexpected error: …"; for mail 5 it is
    // "Mail 5 of P was not processed: the listing ended …".
    if (mailNumber > 0)
        return MailFailureLine(mailboxPath, mailNumber, why);
    return L"The " + job + L" of " + mailboxPath + L" ended: " + why;
}

}  // namespace vt
