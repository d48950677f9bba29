// The scan job: opens and indexes the chosen mailbox files and puts a file item and a folder item per file
// into the folder tree.
#pragma once

#include "jobs/job_context.h"

#include <string>
#include <vector>

namespace vt {

/// The scan worker. For each of `paths` in order: an entry in the model (also for a file that does not open),
/// a checked file item showing the path with the entry's 1-based position as its data, and, when the file opens,
/// its index (driving the progress bar; a cleared busy flag ends it early) and a checked folder item
/// "name(count)" as the file item's first child, which is then expanded. Afterwards `paths` is emptied, the bar
/// hidden, the busy flag cleared, and the closing line logged and shown in a message box.
/// Reads the context's frame (log lines, progress, the closing message box), model and tree.
/// The worker thread; the model is changed directly, the tree through its port.
void RunScanJob(const JobContext& ctx, std::vector<std::wstring>& paths);

/// The entry's flags for `path`: ".imm" (exact case) with its "Attachments" folder beside it.
MboxFileEntry MakeMboxFileEntry(const std::wstring& path);

/// The folder item's text: the file name of `path` followed by the mail count in parentheses.
std::wstring FolderItemText(const std::wstring& path, std::size_t mailCount);

}  // namespace vt
