/*
 * Runs the save thread. SaveThreadProc sets the busy flag and the progress bar, and runs RunEngine
 * inside RunSaveEngine, which turns an escaping exception into logged failures. RunEngine
 * dispatches on the save type to SaveSinglePst, SaveSeparatePst or SaveFoldersAsFiles, or refuses
 * the type. Each PST engine opens stores through the main session and maps each checked folder to
 * a store folder with FindOrCreateTargetFolder. It then imports the mails, optionally attaches the
 * file to a profile through a second session, and closes with CloseStores, which lowers the tally
 * to what the file really keeps. Afterwards the untried mails are counted as stopped and the
 * closing message is shown.
 */
#include "save/pst_save.h"

#include "jobs/job_messages.h"
#include "jobs/run_state.h"
#include "mailbox/mbox_file.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "pst/pst_file.h"
#include "save/item_export_save.h"
#include "save/output_folders.h"
#include "save/pst_import.h"
#include "save/folder_walk.h"
#include "save/save_texts.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <thread>

namespace vt {
namespace {

std::wstring UpperCase(std::wstring text)
{
    // Converts one character at a time: "inbox.mbox" + ".pst" becomes "INBOX.MBOX.PST".
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

rdo::FolderObject FindOrCreate(rdo::SubfolderCollection subfolders, const std::wstring& name)
{
    // An existing sub-folder of that name is reused, so its earlier contents stay.
    rdo::FolderObject folder = subfolders.GetEntry(name);
    if (folder.IsNull())
        folder = subfolders.CreateSubfolder(name);
    return folder;
}

/// A sub-folder of `parent` named `name`, or k + `name` for the first k = 0, 1, ... whose folder is not there.
rdo::FolderObject CreateNumbered(const rdo::FolderObject& parent, const std::wstring& name)
{
    rdo::SubfolderCollection subfolders = parent.GetSubfolders();
    std::wstring candidate = name;
    // The counter goes in front: with "Inbox" taken the tries are "0Inbox", "1Inbox", …, capped at
    // 100000 tries.
    for (int k = 0; k < 100000 && !subfolders.GetEntry(candidate).IsNull(); ++k)
        candidate = std::to_wstring(k) + name;
    return subfolders.CreateSubfolder(candidate);
}

/// The attach step: a second session logs on to the profile and the PST joins it.
void AttachToProfile(const SaveJobContext& ctx, const PstSaveOptions& options, const std::wstring& pstPath)
{
    CRdoSession second;
    // When the second session cannot be created nothing is attached and nothing is logged; a
    // failed logon or add is logged, and the save goes on.
    if (second.CreateDispatch()) {
        bool attached = second->OpenProfileSession(options.profileName) != 0;
        if (attached) {
            rdo::StoreCollection stores = second->GetStoreCollection();
            attached = stores.AddPstFileToProfile(pstPath, 1, kPstDisplayName) != 0;
        }
        if (!attached)
            ctx.Log(L"The PST file " + pstPath + L" was not added to the profile \"" + options.profileName +
                    L"\": " + FromUtf8(ReasonOf(second.Get(), "the profile cannot be changed")));
        // The pauses come before and after closing the second session, each lasting
        // `attachPauseMs`.
        std::this_thread::sleep_for(std::chrono::milliseconds(options.attachPauseMs));
        second->CloseSession();
        std::this_thread::sleep_for(std::chrono::milliseconds(options.attachPauseMs));
    }
}

/// The mails the store at `path` holds in all its folders, as a reader opening it now finds them (0 when it
/// cannot be opened).
std::int64_t MailsInStore(const std::wstring& path)
{
    std::string error;
    const std::unique_ptr<pst::PstFile> file = pst::PstFile::Open(path, error);
    if (!file)
        return 0;
    std::int64_t n = 0;
    // A depth-first walk from the root that adds the content count of every folder below it; the
    // root's own count is not added, and the walk stops once a million folders are pending.
    std::vector<pst::NodeId> pending{file->RootFolder()};
    while (!pending.empty() && pending.size() < 1000000) {
        const pst::NodeId folder = pending.back();
        pending.pop_back();
        for (const pst::FolderInfo& sub : file->GetSubfolders(folder)) {
            n += sub.contentCount;
            pending.push_back(sub.nid);
        }
    }
    return n;
}

/// Closes the main session's store at `pstPath`, into which the mails of `committed` were committed (in that
/// order) since it was made. A store that cannot be completed (a full disk) keeps what its last checkpoint
/// holds: the file is opened again to count that, and the mails committed after it are logged as lost and
/// counted as not saved.
void CloseStores(const SaveJobContext& ctx, CRdoSession* session, const std::wstring& pstPath,
                 const std::vector<CommittedRun>& committed, SaveTally& tally)
{
    // Without a session there is nothing to close and the tally stays as it is.
    if (!session || !*session)
        return;
    // A close that succeeds keeps every commit, and the tally stands.
    if ((*session)->CloseSession())
        return;
    const std::string reason = ReasonOf(session->Get(), "the file cannot be written");
    // The mails the file keeps are taken to be the earliest commits, so the runs are consumed in
    // commit order. Example: runs {a, 1–5} and {b, 1–4} with 7 kept leave a whole and 2 of b; b's
    // mails 3–4 are logged, and 2 move from saved to failed.
    std::int64_t kept = MailsInStore(pstPath);
    std::int64_t lost = 0;
    for (const CommittedRun& run : committed) {
        const std::int64_t size = run.last - run.first + 1;
        if (kept >= size) {
            kept -= size;
            continue;
        }
        const std::int64_t first = run.first + kept;
        kept = 0;
        lost += run.last - first + 1;
        ctx.Log(NotSavedLine(run.mailboxPath, first, run.last,
                             "stored in the PST file " + ToUtf8(pstPath) +
                                 " after its last checkpoint, and lost as the file cannot be completed: " + reason));
    }
    tally.saved -= lost;
    tally.failed += lost;
}

std::wstring DestinationOf(const PstSaveOptions& options)
{
    return WithTrailingSeparator(options.destination);
}

}  // namespace

// With one failure and " - " this appends " - 1 mail was not saved; the log names it."; a stopped
// count adds its own sentence after that.
std::wstring WithNotSavedCount(const std::wstring& text, const SaveTally& tally, const wchar_t* separator)
{
    std::wstring result = text;
    if (tally.failed != 0)
        result += separator + std::to_wstring(tally.failed) + (tally.failed == 1 ? L" mail was" : L" mails were") +
                  L" not saved; the log names " + (tally.failed == 1 ? L"it." : L"them.");
    if (tally.stopped != 0)
        result += separator + StoppedText(tally);
    return result;
}

std::wstring StoppedText(const SaveTally& tally)
{
    return L"The save was stopped: " + std::to_wstring(tally.stopped) +
           (tally.stopped == 1 ? L" mail was" : L" mails were") + L" not saved.";
}

void CountStoppedMails(const SaveJobContext& ctx, std::int64_t checkedMails, SaveTally& tally)
{
    // Clamped at zero: 100 checked, 60 saved and 5 failed give 35 stopped.
    tally.stopped = std::max<std::int64_t>(0, checkedMails - tally.saved - tally.failed);
    if (tally.stopped != 0)
        ctx.Log(StoppedText(tally));
}

void RunSaveEngine(const SaveJobContext& ctx, std::int64_t checkedMails, SaveTally& tally,
                   const std::function<void()>& engine, const std::function<void()>& closeOpen)
{
    std::string reason;
    try {
        engine();
        return;
    } catch (...) {
        // Any exception type ends up here; its reason is taken while the exception is current.
        reason = CurrentErrorReason();
    }
    ctx.Log(UnexpectedEndLine(L"save", ctx.mailboxInHand,
                              static_cast<std::size_t>(std::max<std::int64_t>(0, ctx.mailInHand)), reason));
    const std::wstring why = UnexpectedEndReason(L"save", reason);
    // An exception from the cleanup is swallowed, so the closing steps of the save still run.
    try {
        if (closeOpen)
            closeOpen();
    } catch (...) {
    }
    // Every checked mail neither saved nor failed becomes failed, so a later CountStoppedMails
    // finds none stopped; only more than one untried mail gets a line of its own.
    const std::int64_t untried = std::max<std::int64_t>(0, checkedMails - tally.saved - tally.failed);
    if (untried > 1)
        ctx.Log(std::to_wstring(untried) + L" mails of the checked folders were not saved: " + why);
    tally.failed += untried;
}

rdo::FolderObject FindOrCreateTargetFolder(const rdo::FolderObject& top, const std::wstring& mailboxPath,
                                           bool hierarchy, std::vector<std::wstring>& taken)
{
    const std::wstring name = FileNameOf(mailboxPath);
    // Without the hierarchy option, mailboxes with the same file name fill one folder.
    if (!hierarchy)
        return FindOrCreate(top.GetSubfolders(), name);  // mailboxes of one name share their folder
    const std::vector<std::wstring> segments = HierarchySegments(mailboxPath);
    // An unmappable path gets a fresh numbered folder at the top, never an existing one.
    if (segments.empty())
        return CreateNumbered(top, name.empty() ? std::wstring(L"mailbox") : name);
    std::wstring chain;
    // The chain key joins every segment with "\": "/home/ann/a.mbox" gives "\home\ann\a.mbox", so
    // only full paths that are equal collide.
    for (const auto& s : segments) chain += L"\\" + s;
    rdo::FolderObject folder = top;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
        folder = FindOrCreate(folder.GetSubfolders(), segments[i]);
    // A repeated chain gets a numbered folder inside the mirror's parent, so two mailboxes never
    // fill one folder.
    if (std::find(taken.begin(), taken.end(), chain) != taken.end())
        return CreateNumbered(folder, segments.back());
    taken.push_back(chain);
    return FindOrCreate(folder.GetSubfolders(), segments.back());
}

void SaveSeparatePst(const SaveJobContext& ctx, const PstSaveOptions& options,
                     std::unique_ptr<CRdoSession>& session, SaveTally& tally)
{
    const std::wstring destination = DestinationOf(options);
    // With an empty tree, only the closing line is logged.
    if (ctx.tree && ctx.tree->GetCount() != 0) {
        WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
            const std::wstring name = FileNameOf(folder.mailboxPath);
            const std::int64_t count = MailCountOf(folder.entry->pMboxFile.get());
            // Each checked folder gets its own file, made unique against what is already in the
            // destination.
            const std::wstring pstPath = MakeUniquePath(destination, UpperCase(name + L".pst"));
            rdo::RDOSession* rdo = session ? session->Get() : nullptr;
            rdo::PstStoreObject store = rdo ? rdo->OpenPstFile(pstPath, 1, kPstDisplayName) : rdo::PstStoreObject();
            // When the file cannot be created, all of this folder's mails fail in one line, and
            // the walk goes on with the next folder.
            if (store.IsNull()) {
                ctx.Log(NotSavedLine(folder.mailboxPath, 1, count,
                                     ReasonOf(rdo, "the PST file cannot be created") + ": " + ToUtf8(pstPath)));
                tally.failed += count;
                return;
            }
            // Fresh for each store, because chains collide only within one file.
            std::vector<std::wstring> taken;
            rdo::FolderObject target =
                FindOrCreateTargetFolder(store.GetTopFolder(), folder.mailboxPath, options.hierarchy, taken);
            std::vector<CommittedRun> committed;
            ImportFolderToPst(ctx, *folder.entry, rdo, target, name, tally, &committed);
            // Both references are dropped before attaching and closing, so this code holds nothing
            // of the store while the session closes it.
            target = rdo::FolderObject();
            store = rdo::PstStoreObject();
            if (options.attachToProfile)
                AttachToProfile(ctx, options, pstPath);
            CloseStores(ctx, session.get(), pstPath, committed, tally);
        });
    }
    DeleteSessionDispatch(session);
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + destination, tally, L" - "));
}

void SaveSinglePst(const SaveJobContext& ctx, const PstSaveOptions& options,
                   std::unique_ptr<CRdoSession>& session, SaveTally& tally)
{
    const std::wstring destination = DestinationOf(options);
    if (ctx.tree && ctx.tree->GetCount() != 0) {
        rdo::RDOSession* rdo = session ? session->Get() : nullptr;
        // One file for the whole save; when it cannot be opened, each folder logs that same reason
        // with its own mail count.
        const std::wstring pstPath = MakeUniquePath(destination, kResultantPstName);
        rdo::PstStoreObject store = rdo ? rdo->OpenPstFile(pstPath, 1, kPstDisplayName) : rdo::PstStoreObject();
        const std::string openFailure = store.IsNull() ? ReasonOf(rdo, "the PST file cannot be created") : "";
        // Shared by all folders: collisions are found across mailboxes, and CloseStores sees every
        // commit into the one file.
        std::vector<std::wstring> taken;
        std::vector<CommittedRun> committed;
        WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
            const std::wstring name = FileNameOf(folder.mailboxPath);
            if (store.IsNull()) {
                const std::int64_t count = MailCountOf(folder.entry->pMboxFile.get());
                ctx.Log(NotSavedLine(folder.mailboxPath, 1, count, openFailure + ": " + ToUtf8(pstPath)));
                tally.failed += count;
                return;
            }
            rdo::FolderObject target =
                FindOrCreateTargetFolder(store.GetTopFolder(), folder.mailboxPath, options.hierarchy, taken);
            ImportFolderToPst(ctx, *folder.entry, rdo, target, name, tally, &committed);
        });
        // Attaching and closing happen only for a store that was opened.
        const bool made = !store.IsNull();
        store = rdo::PstStoreObject();
        if (made && options.attachToProfile)
            AttachToProfile(ctx, options, pstPath);
        if (made)
            CloseStores(ctx, session.get(), pstPath, committed, tally);
    }
    DeleteSessionDispatch(session);
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + destination, tally, L" - "));
}

namespace {

/// The engine of the save type: the walk that writes the mails.
void RunEngine(const SaveJobContext& ctx, const PstSaveOptions& options, std::unique_ptr<CRdoSession>& session,
               const std::wstring& destination, SaveTally& tally)
{
    switch (options.saveType) {
    case SAVE_SINGLE_PST: SaveSinglePst(ctx, options, session, tally); break;
    case SAVE_SEPARATE_PST: SaveSeparatePst(ctx, options, session, tally); break;
    case SAVE_MSG:
    case SAVE_RTF:
    case SAVE_HTML: {
        // The file types share one engine and differ only in extension; the session is closed
        // after the walk, then deleted.
        const ItemExportOptions files{destination,
                                      options.saveType == SAVE_MSG   ? L".msg"
                                      : options.saveType == SAVE_RTF ? L".rtf"
                                                                     : L".html",
                                      options.hierarchy};
        SaveFoldersAsFiles(ctx, files, session && *session ? session->Get() : nullptr, tally);
        if (session && *session)
            (*session)->CloseSession();
        DeleteSessionDispatch(session);
        break;
    }
    default: {
        // An unknown type is refused; `refused` makes SaveThreadProc skip the stopped count and
        // show the refusal text.
        ctx.Log(L"Saving as files of this type is not available in this version; nothing was saved.");
        DeleteSessionDispatch(session);
        ctx.Log(kLogSavingCompletedAt + destination + L" - nothing was saved.");
        tally.refused = true;
        break;
    }
    }
}

}  // namespace

SaveTally SaveThreadProc(const SaveJobContext& ctx, const PstSaveOptions& options,
                         std::unique_ptr<CRdoSession> session)
{
    SaveTally tally;
    const std::wstring destination = DestinationOf(options);
    // Counted before the engine runs, so that both the stopped mails and the untried mails are
    // derived from the same total.
    const std::int64_t checkedMails = CountCheckedMails(ctx);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(1);
    ctx.ShowProgress(true);
    ctx.SetProgressPos(0);
    RunSaveEngine(ctx, checkedMails, tally, [&] { RunEngine(ctx, options, session, destination, tally); },
                  [&] {
                      // The stores still open are closed with what they hold, as at the end of a save.
                      if (session && *session && !(*session)->CloseSession())
                          ctx.Log(L"A PST file of this save cannot be completed: " +
                                  FromUtf8(ReasonOf(session->Get(), "the file cannot be written")));
                      DeleteSessionDispatch(session);
                  });
    // A refused type saved nothing, so none of its mails count as stopped.
    if (!tally.refused)
        CountStoppedMails(ctx, checkedMails, tally);
    if (ctx.runState)
        ctx.runState->SetProcessRunning(0);
    ctx.ShowProgress(false);
    if (tally.refused)
        ctx.ShowMessage(kLogSavingCompletedAt + destination +
                        L"\nNothing was saved: this save type is not available in this version.");
    else
        ctx.ShowMessage(WithNotSavedCount(kLogSavingCompletedAt + destination, tally, L"\n"));
    return tally;
}

}  // namespace vt
