/*
 * Runs a per-mail step over a mailbox in order, testing the busy flag before each mail and sending
 * progress positions sparingly, and builds numbered mail file paths.
 */
#include "jobs/mail_loop.h"

#include "jobs/job_messages.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"

#include <algorithm>
#include <limits>

namespace vt {

namespace {
std::int32_t ProgressValue(std::size_t value)
{
    // Clamped so a count beyond the progress range does not wrap negative.
    return static_cast<std::int32_t>(std::min<std::size_t>(value, std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

MailLoopResult RunMailLoop(const CMboxFile& mailbox, CMessageTarget* progress, const MailStep& step)
{
    const std::size_t count = MailCount(mailbox);
    SendProgressRange(progress, 0, ProgressValue(count));
    // For example, 5000 mails give stride 5 (positions at 0, 5, 10…); fewer than 2000 give stride
    // 1.
    const std::size_t stride = std::max<std::size_t>(1, count / 1000);
    MailLoopResult result;
    for (std::size_t i = 0; i < count; ++i) {
        // Tested before the step, so a cleared flag runs no further mail.
        if (ProcessBusyFlag().Get() == 0) {
            result.bStopped = true;
            break;
        }
        if (i % stride == 0)
            SendProgressPos(progress, ProgressValue(i));
        step(i, i + 1);
        ++result.nVisited;
    }
    // Sent even after a stop, so the bar always ends full.
    SendProgressPos(progress, ProgressValue(count));
    return result;
}

std::wstring NumberedMailPath(const std::wstring& folder, std::size_t n, const std::wstring& extension)
{
    return folder + std::to_wstring(n) + extension;
}

}  // namespace vt
