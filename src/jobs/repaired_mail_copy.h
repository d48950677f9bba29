// Copying one mail of a mailbox piece by piece with its content-type repair, so that a big mail is never held whole.
#pragma once

#include "jobs/mail_cutter.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

class CMboxFile;

/// Mails of at least this many bytes are copied to their files in pieces rather than cut into one buffer.
inline constexpr std::uint64_t kPiecewiseMailSize = 16u << 20;

/// Copies mail `index` of `mailbox` into `sink` in pieces of at most kMailCutPiece bytes: the bytes CutMailBytes
/// gives, through FixContentType when `repair` is set. A repair takes two passes over the mail (the first only
/// finds where the repair goes); each pass checks that the mailbox still holds the mail. Any thread.
MailCopy CopyMailRepaired(const CMboxFile& mailbox, std::size_t index, bool repair, const MailPieceSink& sink,
                          std::wstring& reason);

}  // namespace vt
