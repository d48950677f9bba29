// The MSG, RTF and HTML saves: every mail goes through a staging PST store and is exported as a numbered file.
#pragma once

#include "save/output_folders.h"
#include "save/rdo_session_wrapper.h"
#include "save/save_context.h"

#include <cstdint>
#include <string>

namespace vt {

/// What the file-export engine needs beside the context; copied from the run state when the job starts.
struct ItemExportOptions {
    std::wstring destination;  ///< the destination folder (a separator is added when it lacks one)
    std::wstring extension;    ///< ".msg", ".rtf" or ".html"
    bool hierarchy = false;    ///< "Save in folder hierarchy"
    /// The store file does not give back the space of deleted mails: once the staging store has taken this many
    /// bytes of mail files since it was made, it is closed, deleted and made afresh before the next mail.
    std::uintmax_t stagingLimit = 64u << 20;
};

/// The name of the staging store in the temporary work folder.
inline constexpr const wchar_t* kStagingStoreName = L"Tartmp.pst";

/// The `ExportToFile` format of an extension: ".rtf" 1, ".html" 5, ".msg" 9; 0 for another.
int ExportFormatOf(const std::wstring& extension);

/// The walk over the checked folders: per folder the log line, its output folder, a fresh staging store (the
/// session's stores closed first, the old file deleted) and SaveFolderAsFiles. `session` may be null: every mail then
/// counts as not saved. The save's worker thread.
void SaveFoldersAsFiles(const SaveJobContext& ctx, const ItemExportOptions& options, rdo::RDOSession* session,
                        SaveTally& tally);

/// The mails of `mailbox`: per mail n the temporary "n.eml", its import into the staging store's
/// Inbox, the export `folder` + n + extension and, for RTF and HTML, its attachments in `folder` + mailbox name
/// + "_Attachment" (made only when a mail has one; a name already taken gets a number). The import workers
/// (`ctx.importThreads`) write, import and export the mails ahead, each export under a name of its own in
/// `folder` until this thread has stored its mail and puts it in place; the mails are then stored, logged and
/// deleted from the store in order, so the store holds at most one mail. The store is made afresh whenever it
/// has taken `options.stagingLimit` bytes of mail. A saved mail logs "Saving: " and its path; a mail that could
/// not be written, imported, stored or exported logs the mailbox's path, its number and the reason instead.
/// After a Stop nothing of the mails prepared ahead is left. The folder ends with "Saving process completed,
/// destination folder path is: " and the folder.
void SaveFolderAsFiles(const SaveJobContext& ctx, const MboxFileEntry& mailbox, const OutputFolder& folder,
                       const std::wstring& mailboxPath, const ItemExportOptions& options, rdo::RDOSession* session,
                       SaveTally& tally);

}  // namespace vt
