// The two folder-tree items of one mailbox file, made alike by a scan and by a snapshot load.
#pragma once

#include "jobs/job_ports.h"
#include "jobs/mbox_file_entry.h"

#include <cstddef>
#include <string>

namespace vt {

/// Any thread. The file item: the full path as text, `image` as both its images, at the top level after the
/// last item, item data `fileIndex` (the entry's 1-based position), checked.
IFolderTreePort::Item InsertMailboxFileItem(IFolderTreePort& tree, const std::wstring& path, int image,
                                            LPARAM fileIndex);
/// Any thread. The folder item as the first child of `fileItem`: FolderItemText (the file name and the mail
/// count), image 0, item data `fileIndex`, checked; then the file item is expanded.
IFolderTreePort::Item InsertMailboxFolderItem(IFolderTreePort& tree, IFolderTreePort::Item fileItem,
                                              const std::wstring& path, std::size_t mailCount, LPARAM fileIndex);

}  // namespace vt
