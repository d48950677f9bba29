#include "save/item_export_save.h"

#include "app/run_state.h"
#include "jobs/job_messages.h"
#include "jobs/mail_extract.h"
#include "jobs/mail_loop.h"
#include "jobs/temp_mail_file.h"
#include "mailbox/mbox_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "rdo/rdo_session.h"
#include "save/folder_walk.h"
#include "save/pst_import.h"
#include "save/pst_save.h"
#include "save/save_texts.h"

#include <filesystem>

namespace vt {
namespace {

std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(kPathSeparator);
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string ReasonOf(const rdo::RDOSession* session, const char* what)
{
    std::string reason = what;
    if (session) {
        const std::string detail = session->GetLastErrorText();
        if (!detail.empty())
            reason += " (" + detail + ")";
    }
    return reason;
}

/// Writes every attachment of `item` into the mailbox's attachment folder, made on the first one. Returns how
/// many could not be written.
int WriteAttachments(const rdo::MailItemObject& item, const std::wstring& attachmentFolder)
{
    const rdo::AttachmentCollection atts = item.GetAttachmentCollection();
    const int count = atts.GetEntryCount();
    if (count <= 0)
        return 0;
    CreateFolderTree(attachmentFolder);
    const std::wstring folder = WithTrailingSeparator(attachmentFolder);
    int lost = 0;
    for (int j = 1; j <= count; ++j) {
        const rdo::AttachmentObject att = atts.GetEntry(j);
        const std::wstring name = att.GetAttachmentFileName();
        if (name.empty() || !att.WriteToFile(folder + name))
            ++lost;
    }
    return lost;
}

std::wstring StagingPath(const SaveJobContext& ctx)
{
    return (ctx.runState ? ctx.runState->GetTempWorkFolder() : SystemTempFolder()) + kStagingStoreName;
}

/// Closes the session's stores, deletes the staging file and opens it anew. The Inbox's items, null when the
/// store cannot be made.
rdo::ItemCollection OpenFreshStagingStore(rdo::RDOSession* session, const std::wstring& path)
{
    if (!session)
        return {};
    if (session->GetIsSessionOpen() == 1)
        session->CloseSession();
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path), ec);
    session->OpenPstFile(path);
    return session->StandardFolder(rdo::kFolderInbox).GetItemCollection();
}

std::uintmax_t FileSizeOf(const std::wstring& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(ToFsPath(path), ec);
    return ec ? 0 : size;
}

}  // namespace

int ExportFormatOf(const std::wstring& extension)
{
    if (extension == L".rtf")
        return rdo::kExportRtf;
    if (extension == L".html")
        return rdo::kExportHtml;
    if (extension == L".msg")
        return rdo::kExportMsg;
    return 0;
}

void SaveFolderAsFiles(const SaveJobContext& ctx, const OutputFolder& folder, const std::wstring& mailboxPath,
                       const ItemExportOptions& options, rdo::RDOSession* session, SaveTally& tally)
{
    const std::wstring& extension = options.extension;
    const std::wstring staging = StagingPath(ctx);
    CMboxFile* mbox = ctx.currentMboxFile ? *ctx.currentMboxFile : nullptr;
    const std::int64_t count = MailCountOf(mbox);
    const int format = ExportFormatOf(extension);
    SaveTally here;
    rdo::ItemCollection items;
    std::string failure;
    if (session)
        items = session->StandardFolder(rdo::kFolderInbox).GetItemCollection();
    if (!folder.made)
        failure = "the output folder " + ToUtf8(folder.path) + " cannot be made: " + folder.reason;
    else if (items.IsNull())
        failure = ReasonOf(session, "the staging store cannot be opened");
    else if (format == 0)
        failure = "no export format for " + ToUtf8(extension);
    if (!mbox) {
        // nothing to save
    } else if (!failure.empty()) {
        CProgressStepper progress(ctx, count);
        if (count > 0) {
            ctx.Log(NotSavedLine(mailboxPath, 1, count, failure));
            here.failed = count;
        }
        progress.Finish();
    } else {
        const std::wstring tempFolder = ctx.runState ? ctx.runState->GetTempWorkFolder() : SystemTempFolder();
        const bool withAttachments = format == rdo::kExportRtf || format == rdo::kExportHtml;
        const std::wstring attachmentFolder = folder.path + FileNameOf(mailboxPath) + L"_Attachment";
        const MailboxInHand mailbox{mbox, ctx.currentIsImm && *ctx.currentIsImm == 1,
                                    ctx.currentHasAttachmentsFolder && *ctx.currentHasAttachmentsFolder == 1,
                                    mailboxPath};
        std::uintmax_t importedSinceOpen = 0;  // mail bytes the staging store took since it was made
        RunMailLoop(*mbox, ctx.target, [&](std::size_t index, std::size_t number) {
            const std::wstring eml = tempFolder + std::to_wstring(number) + L".eml";
            const MailWriteResult written = WriteMailAsEml(mailbox, index, eml);
            if (!written.bWritten) {
                ++here.failed;
                ctx.Log(MailFailureLine(mailboxPath, number, written.strReason));
                DeleteTempMailFile(eml);
                return;
            }
            const std::wstring target = NumberedMailPath(folder.path, number, extension);
            std::string reason;
            rdo::MailItemObject item = items.CreateItem();
            if (items.IsNull()) {
                reason = ReasonOf(session, "the staging store cannot be opened");
            } else if (!item.ImportFromFile(eml, rdo::kImportRfc822)) {
                reason = ReasonOf(session, "the mail cannot be imported");
            } else {
                item.SetAfterImportFlag1(true);
                item.SetAfterImportFlag2(true);
                if (!item.CommitItem())
                    reason = ReasonOf(session, "the mail cannot be stored in the staging store");
                else if (!item.ExportToFile(target, format))
                    reason = ReasonOf(session, "the mail cannot be exported") + ": " + ToUtf8(target);
            }
            if (reason.empty()) {
                ++here.saved;
                const int lost = withAttachments ? WriteAttachments(item, attachmentFolder) : 0;
                ctx.Log(kLogSaving + target);
                if (lost > 0)
                    ctx.Log(MailFailureLine(mailboxPath, number,
                                            std::to_wstring(lost) + (lost == 1 ? L" attachment" : L" attachments") +
                                                L" could not be written to " + attachmentFolder));
            } else {
                ++here.failed;
                ctx.Log(MailFailureLine(mailboxPath, number, FromUtf8(reason)));
            }
            // Deleted at once rather than moved to Deleted Items: a move would write the mail a second time.
            item.DiscardItem(rdo::kDiscardHard);
            item = rdo::MailItemObject();
            session->StandardFolder(rdo::kFolderDeletedItems).PurgeFolder(true);
            importedSinceOpen += FileSizeOf(eml);
            DeleteTempMailFile(eml);
            // The file's own size says little: the store reserves its next few MiB ahead.
            if (importedSinceOpen > options.stagingLimit) {
                importedSinceOpen = 0;
                items = OpenFreshStagingStore(session, staging);
                if (items.IsNull())
                    ctx.Log(L"The staging store " + staging + L" cannot be made again: " +
                            FromUtf8(ReasonOf(session, "the file cannot be written")));
            }
        });
    }
    ctx.Log(WithNotSavedCount(kLogSavingCompletedAt + folder.path, here, L" - "));
    tally.saved += here.saved;
    tally.failed += here.failed;
}

void SaveFoldersAsFiles(const SaveJobContext& ctx, const ItemExportOptions& options, rdo::RDOSession* session,
                        SaveTally& tally)
{
    COutputFolders outputs(options.destination, options.hierarchy);
    const std::wstring staging = StagingPath(ctx);
    WalkCheckedFolders(ctx, [&](const CheckedFolder& folder) {
        ctx.Log(folder.mailboxPath + kLogFileSelectedForSaving);
        const OutputFolder output = outputs.Make(folder.mailboxPath);
        OpenFreshStagingStore(session, staging);
        SaveFolderAsFiles(ctx, output, folder.mailboxPath, options, session, tally);
    });
}

}  // namespace vt
