// The preview job: writes a mail to a temporary ".mht" file, renders its page and reads its header band on the
// worker, and hands both to the window.
#pragma once

#include "jobs/job_context.h"

#include <optional>
#include <string>

namespace vt {

/// What a preview works on: the job context (frame for WM_NAVIGATE_PREVIEW, model, tree, grid, viewer, temporary
/// work folder) and the folder item whose mails the grid lists; its entry is the mailbox previewed.
struct PreviewJobSite : JobContext {
    PreviewJobSite(const JobContext& job, IFolderTreePort::Item listed) : JobContext(job), folder(listed) {}

    IFolderTreePort::Item folder = 0;
};

/// The page shown while a preview or listing is prepared: BOM FF FE and an empty HTML page in UTF-16LE, 110 bytes.
std::string BlankPreviewPageBytes();
/// Writes a new blank page "Tmp<hex>.html" into `tempWorkFolder` and returns its path; empty when it cannot be
/// written whole.
/// Any thread.
std::wstring CreateBlankPreviewPage(const std::wstring& tempWorkFolder);

/// Previews the mail of the grid row whose identifier is `rowId`, in the mailbox of the listed folder: empties the
/// temporary work folder, writes the mail as a ".mht" file there, renders its page and reads its header band from the bytes in hand, then shows
/// the page (with the file's path) in the browser and sets the viewer's attachment list and header texts. Nothing
/// is shown when there is no such row or the folder names no open mailbox. Leaves the busy flag alone.
/// The job's worker thread.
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
