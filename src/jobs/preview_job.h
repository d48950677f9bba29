// The preview job: writes a mail to a temporary ".mht" file, parses it once on the worker for its page and its
// header band, and hands both to the window together.
#pragma once

#include "jobs/job_context.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vt {

/// What a preview works on: the job context (frame for WM_NAVIGATE_PREVIEW, model, tree, grid, viewer, temporary
/// work folder) and the folder item whose mails the grid lists; its entry is the mailbox previewed.
struct PreviewJobSite : JobContext {
    /// The callers have the listed folder's entry in hand already (the row click on the UI thread, the listing):
    /// the worker asks the tree nothing.
    PreviewJobSite(const JobContext& job, const MboxFileEntry* listed) : JobContext(job), entry(listed) {}

    const MboxFileEntry* entry = nullptr;  ///< the listed folder's mailbox; null: nothing is previewed
};

/// The page shown while a preview or listing is prepared: BOM FF FE and an empty HTML page in UTF-16LE, 110 bytes.
std::string BlankPreviewPageBytes();
/// Writes a new blank page "Tmp<hex>.html" into `tempWorkFolder` and returns its path; empty when it cannot be
/// written whole.
/// Any thread.
std::wstring CreateBlankPreviewPage(const std::wstring& tempWorkFolder);

/// Previews mail `mailIndex` (0-based) of the listed folder's mailbox (`site.entry`): empties the temporary work folder, copies the mail in pieces into a ".mht" file there while it
/// keeps a bounded excerpt of it (CPreviewExcerpt), parses the excerpt once for the page and the header band, and
/// hands the page, the file's path and the header band to the frame with one WM_NAVIGATE_PREVIEW. A mail whose text
/// was cut short shows a note on its page. Nothing is shown when the folder names no mailbox or the mailbox no
/// longer holds the mail (the log names it); an unexpected error ends the preview with a log line naming the mail.
/// Leaves the busy flag alone. The job's worker.
void PreviewMailAt(PreviewJobSite& site, std::size_t mailIndex);
/// PreviewMailAt for the mail of the grid row whose identifier is `rowId`, looked up through the grid; nothing
/// is shown when there is no such row. The listing's worker, for its top row.
void ShowMailPreview(PreviewJobSite& site, int rowId);

/// The viewer's date text of an automation date: "%Y-%m-%d %H:%M:%S", or "Invalid DateTime" for a value that
/// is no calendar date.
std::wstring FormatPreviewDate(double date);
/// The date the header shows: the received time unless it is missing or 0.0, else the sent time unless missing
/// or 0.0; empty when neither is there.
std::wstring PreviewDateText(std::optional<double> received, std::optional<double> sent);
/// The attachment name an ".imm" entry gives: leading '-' removed, the text after the last path separator.
std::wstring ImmEntryName(const std::wstring& entry);

}  // namespace vt
