// The two folder-tree items of one mailbox file and its ".imm" flags, made alike by a scan and a snapshot load.
#pragma once

#include "jobs/mbox_file_entry.h"

#include <wx/treebase.h>

#include <cstdint>
#include <string>

namespace vt {

class CXHtmlTree;

/// The folder item's text: the file name (GetFileNameFromPath) followed by "(", the mail count in decimal and ")".
std::wstring MailboxFolderText(const std::wstring& path, std::uint64_t mailCount);
/// The mail count of an index: its offsets minus one, 0 without offsets.
std::uint64_t MailCountOf(const CMboxFile& reader);

/// Any thread. The file item: the full path as text, `image` as both images, at the top level after the last
/// item, item data `fileIndex` (1-based), checked.
wxTreeItemId InsertMailboxFileItem(CXHtmlTree& tree, const std::wstring& path, int image, int fileIndex);
/// Any thread. The folder item under `fileItem` (its first child): MailboxFolderText, image 0, item data
/// `fileIndex`, checked; then the file item is expanded.
wxTreeItemId InsertMailboxFolderItem(CXHtmlTree& tree, const wxTreeItemId& fileItem, const std::wstring& path,
                                     std::uint64_t mailCount, int fileIndex);

/// Works the ".imm" flags out from the path: an ".imm" file (the last four characters exactly ".imm") gets
/// isImm 1, its reader's attachments folder (the path's folder, "Attachments" and a separator) and
/// hasAttachmentsFolder 1 when that folder exists; any other path gets both flags 0.
void WorkOutImmFlags(const std::wstring& path, CMboxFile& reader, unsigned char& isImm,
                     unsigned char& hasAttachmentsFolder);

}  // namespace vt
