// The per-mail loop the save engines run over one folder: progress range and position, stop test, numbering.
#pragma once

#include "jobs/mail_extract.h"
#include "os/message_target.h"

#include <cstddef>
#include <functional>

namespace vt {

/// How a folder's loop ended.
struct MailLoopResult {
    std::size_t nVisited = 0;  ///< mails whose step ran
    bool bStopped = false;     ///< the busy flag was cleared before the last mail
};

/// One mail of the loop: its 0-based index and its number (index + 1, used in file names and log lines).
using MailStep = std::function<void(std::size_t index, std::size_t number)>;

/// Runs `step` for every mail of `mailbox` in order while the process busy flag is set. The progress bar of
/// `progress` gets the range 0 to the mail count, follows the mails (a position is sent when it moves the bar by
/// at least a thousandth, so a large folder does not pay a hand-over per mail), and ends at the count, also
/// after a stop. The calling job's thread.
MailLoopResult RunMailLoop(const CMboxFile& mailbox, CMessageTarget* progress, const MailStep& step);

/// The number `n` in decimal digits without leading zeros followed by `extension` (".eml"), after `folder`.
std::wstring NumberedMailPath(const std::wstring& folder, std::size_t n, const std::wstring& extension);

}  // namespace vt
