// Rebuild of an ".imm" mail file as a multipart mail with the attachment files it names.
#pragma once

#include <string>
#include <vector>

namespace vt {

/// Reads the mail file at `emlPath`, composes a multipart/mixed mail of its header fields, its body and one part
/// per entry of `entries` (a file of `attachmentsFolder`, leading '-' removed), and replaces the file with it.
/// Returns true when the file was replaced; on any failure the file stays byte for byte as it was. An entry that
/// leads outside the folder (an absolute path, ".." segments) is treated as a missing file. Any thread.
bool RebuildImmMail(const std::wstring& emlPath, const std::vector<std::wstring>& entries,
                    const std::wstring& attachmentsFolder);

}  // namespace vt
