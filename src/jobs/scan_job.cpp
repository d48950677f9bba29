#include "jobs/scan_job.h"

#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/text_convert.h"

namespace vt {

namespace {

constexpr int kFileItemImage = 1;
constexpr int kFolderItemImage = 0;

bool EndsWithImm(const std::wstring& path)
{
    static const std::wstring imm = L".imm";
    if (path.size() < imm.size())
        return path == imm;
    return path.compare(path.size() - imm.size(), imm.size(), imm) == 0;
}

std::wstring Replace(std::wstring format, const std::wstring& text)
{
    const auto at = format.find(L"%s");
    if (at != std::wstring::npos)
        format.replace(at, 2, text);
    return format;
}

}  // namespace

MboxFileEntry MakeMboxFileEntry(const std::wstring& path)
{
    MboxFileEntry entry;
    entry.pMboxFile = std::make_unique<CMboxFile>();
    entry.strPath = path;
    if (EndsWithImm(path)) {
        entry.bIsImm = 1;
        const auto sep = path.find_last_of(kPathSeparator);
        const std::wstring folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
        entry.pMboxFile->m_attachmentsFolder = folder + L"Attachments" + kPathSeparator;
        entry.bHasAttachmentsFolder = FolderExists(entry.pMboxFile->m_attachmentsFolder) ? 1 : 0;
    }
    return entry;
}

std::wstring FolderItemText(const std::wstring& path, std::size_t mailCount)
{
    return GetFileNameFromPath(path) + L"(" + std::to_wstring(static_cast<unsigned long long>(mailCount)) + L")";
}

void RunScanJob(ScanJobSite& site, std::vector<std::wstring>& paths)
{
    MailboxModelRef& model = site.model;
    for (const std::wstring& path : paths) {
        model.currentMboxPath = path;
        ++model.fileCount;
        const LPARAM itemData = model.fileCount;
        const IFolderTreePort::Item fileItem = site.tree->InsertItem(path, kFileItemImage, 0);
        site.tree->SetItemData(fileItem, itemData);
        site.tree->SetItemChecked(fileItem, true);

        MboxFileEntry entry = MakeMboxFileEntry(path);
        CMboxFile* reader = entry.pMboxFile.get();
        reader->m_hNotifyWnd = site.frame;
        model.entries.push_back(std::move(entry));
        model.TakeInHand(model.entries.back());

        if (reader->OpenMailbox(path) != 1)
            continue;  // the file item stays without a folder; the entry keeps the numbering
        SendLogLine(site.frame, kLogProcessingFile + path);
        if (model.currentIsImm == 1)
            reader->BuildImmIndex(path);
        else
            reader->BuildMboxIndex();
        const std::size_t count = MailCount(*reader);
        SendLogLine(site.frame, Replace(kLogTotalMailsFormat, std::to_wstring(static_cast<unsigned long long>(count))));
        const IFolderTreePort::Item folderItem =
            site.tree->InsertItem(FolderItemText(path, count), kFolderItemImage, fileItem);
        site.tree->SetItemData(folderItem, itemData);
        site.tree->SetItemChecked(folderItem, true);
        site.tree->ExpandItem(fileItem);
    }
    paths.clear();
    SendShowProgress(site.frame, false);
    ProcessBusyFlag().Set(0);
    SendLogLine(site.frame, kMsgScanCompleted);
    SendJobMessage(site.frame, kMsgScanCompleted);
}

}  // namespace vt
