// The save thread of the store-based save types and its two PST writers (one PST per mailbox, or one for all).
#pragma once

#include "save/rdo_session_wrapper.h"
#include "save/save_context.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt {

/// What the PST engines need beside the context; copied from the run state and the frame when the job starts.
struct PstSaveOptions {
    std::wstring destination;        ///< the destination folder (a separator is added when it lacks one)
    int saveType = 0;                ///< SAVE_SEPARATE_PST, SAVE_SINGLE_PST, SAVE_MSG, SAVE_RTF or SAVE_HTML
    bool hierarchy = false;          ///< "Save in folder hierarchy"
    bool attachToProfile = false;    ///< "Attach PST file to MS Outlook"
    std::wstring profileName;        ///< the default profile's name, read by the Save command
    int attachPauseMs = 2000;        ///< the two pauses around closing the attach session
};

/// The whole job of the save thread: busy flag set, progress bar shown, the engine of `options.saveType`,
/// busy flag cleared, progress bar hidden, closing message. `session` is the main session made by the Save
/// command; the engines delete it at their end. MSG, RTF and HTML go to SaveFoldersAsFiles; another type is
/// refused with a log line. A store that cannot be completed at its close (a full disk) keeps what its last
/// checkpoint holds: the engines open the file again to count that, and the mails committed after it are logged
/// as lost and counted as not saved, so that the tally is what a reader finds.
/// Returns what was saved. The save's worker thread.
SaveTally SaveThreadProc(const SaveJobContext& ctx, const PstSaveOptions& options,
                         std::unique_ptr<CRdoSession> session);

/// One PST file per checked folder: the destination and the mailbox's file name with ".pst", in upper case,
/// made unique.
void SaveSeparatePst(const SaveJobContext& ctx, const PstSaveOptions& options,
                     std::unique_ptr<CRdoSession>& session, SaveTally& tally);
/// Every checked folder into one "Resultant.pst" (made unique) in the destination.
void SaveSinglePst(const SaveJobContext& ctx, const PstSaveOptions& options,
                   std::unique_ptr<CRdoSession>& session, SaveTally& tally);

/// The store folder that receives a mailbox's mails below `top`, found or created: without the hierarchy option
/// the folder named after the mailbox file; with it a chain that repeats the mailbox's folder path without its
/// root, ending with the file name. A path the hierarchy cannot map, and (within one store) a second path that
/// maps to a chain an earlier mailbox of this save ended at, get a folder of their own named after the file,
/// with a counter in front when that name is taken. `taken` holds the chains handed out for this store.
rdo::FolderObject FindOrCreateTargetFolder(const rdo::FolderObject& top, const std::wstring& mailboxPath,
                                           bool hierarchy, std::vector<std::wstring>& taken);

/// The closing text: `text` as it stands when every mail was saved, else followed by how many were not.
std::wstring WithNotSavedCount(const std::wstring& text, const SaveTally& tally, const wchar_t* separator);
/// "The save was stopped: N mails were not saved."
std::wstring StoppedText(const SaveTally& tally);
/// After the walk: the checked folders' mails that were neither saved nor failed were left untried by Stop;
/// counts them in `tally.stopped` and logs how many.
void CountStoppedMails(const SaveJobContext& ctx, std::int64_t checkedMails, SaveTally& tally);
/// Runs `engine`, a save's walk. An exception that escapes it (no memory for a huge mail, a file system error)
/// ends the walk, not the program: the log names the mailbox and the mail in hand with the reason, `closeOpen`
/// closes what the engine had open as a failed close would, and every checked mail neither saved nor failed is
/// counted as not saved. The closing steps of the save then run as after any walk.
void RunSaveEngine(const SaveJobContext& ctx, std::int64_t checkedMails, SaveTally& tally,
                   const std::function<void()>& engine, const std::function<void()>& closeOpen);

}  // namespace vt
