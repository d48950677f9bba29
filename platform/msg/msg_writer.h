// Outlook item files (".msg"): a mail item with its properties, recipients, attachments and attached mails,
// written as a compound file.
#pragma once

#include "os/export_file.h"
#include "pst/pst_file.h"

#include <string>

namespace vt::msg {

/// Any thread, also several at once for different files. Writes `message` as an item file into `out` (open,
/// nothing written yet); the caller commits it. Values go to the file as they are written, so a large
/// attachment is not held a second time. False with `error` set when a write fails.
bool WriteMsg(const pst::MessageData& message, ExportFile& out, std::string& error);

/// Any thread. WriteMsg into a new file at `path`, replacing what is there (see ExportFile::Mode::Replace).
bool WriteMsgFile(const pst::MessageData& message, const std::wstring& path, std::string& error);

/// Property ids the writer adds to what the item holds.
namespace msgtag {
constexpr std::uint16_t kStoreSupportMask = 0x340D;
constexpr std::int32_t kStoreUnicodeOk = 0x00040000;
constexpr std::uint16_t kRowId = 0x3000;
constexpr std::uint16_t kAttachNum = 0x0E21;
constexpr std::uint16_t kAttachDataBin = 0x3701;
constexpr std::uint16_t kAttachMethod = 0x3705;
}  // namespace msgtag

}  // namespace vt::msg
