// The EML save: every mail of every checked folder as a numbered ".eml" file in the folder's output folder.
#pragma once

#include "save/output_folders.h"
#include "save/save_context.h"

#include <string>

namespace vt {

/// What the EML engine needs beside the context; copied from the run state when the job starts.
struct EmlSaveOptions {
    std::wstring destination;  ///< the destination folder (a separator is added when it lacks one)
    bool hierarchy = false;    ///< "Save in folder hierarchy"
};

/// The whole job of the EML save thread: busy flag set, progress bar shown, SaveFoldersAsEml, progress bar
/// hidden, busy flag cleared, and the closing message "Saving Process Completed." (followed by how many mails
/// were not saved when some were not). Returns what was saved. The save's worker thread.
SaveTally SaveEmlThreadProc(const SaveJobContext& ctx, const EmlSaveOptions& options);

/// The walk over the checked folders: per folder the log line, its output folder and SaveFolderAsEml.
void SaveFoldersAsEml(const SaveJobContext& ctx, const EmlSaveOptions& options, SaveTally& tally);

/// The mails of `mailbox` as `folder` + n + ".eml" (n from 1). A mail written logs "Saving: " and
/// its path; one that cannot be written logs the mailbox's path, its number and the reason. The folder ends
/// with "Saving process completed, destination folder path is: " and the folder.
void SaveFolderAsEml(const SaveJobContext& ctx, const MboxFileEntry& mailbox, const OutputFolder& folder,
                     const std::wstring& mailboxPath, SaveTally& tally);

}  // namespace vt
