#include "jobs/preview_job.h"

#include "cdo/ado_stream.h"
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/system_error_text.h"
#include "os/text_convert.h"
#include "web/mht_render.h"

#include <new>

namespace vt {

namespace {

constexpr const char16_t kBlankPage[] = u"<html><head><title></title></head><body></body></html>";
constexpr const wchar_t* kRtfBodyName = L"rtf-body.rtf";

std::wstring TwoDigits(int value)
{
    std::wstring text = std::to_wstring(value);
    return text.size() < 2 ? L"0" + text : text;
}

/// The attachment list: names of the ".imm" markers, or of the mail's attachment parts with the label. Set in
/// `header` only once every name is read.
void ListAttachments(PreviewHeader& header, const CCdoMessage& message, bool isImm, const CMboxFile& reader)
{
    std::vector<std::wstring> names;
    std::wstring label;
    if (isImm) {
        for (const std::wstring& entry : reader.m_attachmentEntries) {
            std::wstring name = ImmEntryName(entry);
            if (!name.empty() && !EqualsNoCase(name, kRtfBodyName))
                names.push_back(std::move(name));
        }
    } else {
        CCdoBodyParts parts = message.Attachments();
        const int count = parts.Count();
        if (count > 0) {
            label = kPreviewAttachmentsLabel;
            for (int k = 1; k <= count; ++k) {
                std::wstring name = parts.Item(k).FileName();
                if (!name.empty() && !EqualsNoCase(name, kRtfBodyName))
                    names.push_back(std::move(name));
            }
        }
    }
    header.attachmentsLabel = std::move(label);
    header.attachmentNames = std::move(names);
}

/// The header band of the mail in `bytes`, which it takes (the stream keeps the one copy). What was read before a
/// failing call stays in `header`; nothing is read when the stream cannot be opened.
void ReadPreviewHeader(std::string&& bytes, bool isImm, const CMboxFile& reader, PreviewHeader& header)
{
    try {
        CAdoStream stream;
        CCdoMessage message;
        if (!stream.Open())
            return;
        {
            const std::string mail = std::move(bytes);
            stream.Write(mail.data(), mail.size());
        }
        message.OpenObject(stream, L"_Stream");
        std::wstring subject = message.Subject();
        std::wstring to = message.To();
        std::wstring from = message.From();
        ListAttachments(header, message, isImm, reader);
        const std::optional<double> received = message.ReceivedTime();
        const std::optional<double> sent = received && *received != 0.0 ? std::nullopt : message.SentOn();
        header.date = PreviewDateText(received, sent);
        header.subject = std::move(subject);
        header.from = std::move(from);
        header.to = std::move(to);
        header.textsRead = true;
    } catch (const CCdoError&) {
        // the header stays empty; the browser still shows the mail
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

std::string BlankPreviewPageBytes()
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t* p = kBlankPage; *p; ++p) {
        bytes.push_back(static_cast<char>(*p & 0xFF));
        bytes.push_back(static_cast<char>(*p >> 8));
    }
    return bytes;
}

namespace {

/// Writes `bytes` as the temporary file `path`: false with the system's reason, and nothing left, when it cannot
/// be created, written or closed.
bool WritePreviewFile(const std::wstring& path, const std::string& bytes, std::wstring& reason)
{
    CBinaryFile file;
    ClearLastSystemError();
    if (!file.CreateWrite(path)) {
        reason = L"the file " + path + L" cannot be created: " + LastSystemErrorText();
        return false;
    }
    ClearLastSystemError();
    if (!file.Write(bytes.data(), bytes.size()) || !file.Close()) {
        reason = L"the file " + path + L" cannot be written: " + LastSystemErrorText();
        file.Close();
        DeleteFileAt(path);
        return false;
    }
    return true;
}

}  // namespace

std::wstring CreateBlankPreviewPage(const std::wstring& tempWorkFolder)
{
    const std::wstring folder = WithTrailingSeparator(tempWorkFolder);
    CreateFolder(folder);
    const std::wstring name = MakeTempFileName(folder, L".html");
    std::wstring reason;
    if (name.empty() || !WritePreviewFile(name, BlankPreviewPageBytes(), reason))
        return {};  // no page rather than an empty or cut one
    return name;
}

std::wstring FormatPreviewDate(double date)
{
    const std::optional<CivilTime> t = FromAutomationDate(date);
    if (!t)
        return L"Invalid DateTime";
    std::wstring year = std::to_wstring(t->year);
    while (year.size() < 4)
        year = L"0" + year;
    return year + L"-" + TwoDigits(t->month) + L"-" + TwoDigits(t->day) + L" " + TwoDigits(t->hour) + L":" +
           TwoDigits(t->minute) + L":" + TwoDigits(t->second);
}

std::wstring PreviewDateText(std::optional<double> received, std::optional<double> sent)
{
    if (received && *received != 0.0)
        return FormatPreviewDate(*received);
    if (sent && *sent != 0.0)
        return FormatPreviewDate(*sent);
    return {};
}

std::wstring ImmEntryName(const std::wstring& entry)
{
    const auto first = entry.find_first_not_of(L'-');
    const std::wstring trimmed = first == std::wstring::npos ? std::wstring() : entry.substr(first);
    const auto sep = trimmed.find_last_of(L"/\\");
    return sep == std::wstring::npos ? trimmed : trimmed.substr(sep + 1);
}

namespace {

/// ShowMailPreview without its last catch. `entry` becomes the listed folder's mailbox and `mailInHand` the
/// number of the mail previewed.
void PreviewMail(PreviewJobSite& site, int rowId, const MboxFileEntry*& entry, std::size_t& mailInHand)
{
    LPARAM data = 0;
    if (!site.grid || !site.grid->GetRowData(rowId, data) || data < 0)
        return;
    mailInHand = static_cast<std::size_t>(data) + 1;
    entry = site.tree && site.model ? FolderEntry(*site.tree, *site.model, site.folder) : nullptr;
    if (!entry)
        return;
    const MailboxInHand mailbox = InHand(*entry);
    CMboxFile* reader = mailbox.pMboxFile;
    if (!reader)
        return;
    reader->OpenForUse();  // in hand since the listing, but other uses may have closed it meanwhile
    reader->m_attachmentEntries.clear();
    DeleteFolderContents(site.tempWorkFolder);

    const std::wstring path = MakeTempFileName(site.tempWorkFolder, L".mht");
    std::string bytes;
    std::wstring reason;
    if (path.empty())
        return;
    if (!CutMail(mailbox, static_cast<std::size_t>(data), bytes, reason)) {
        SendLogLine(site.frame, MailFailureLine(mailbox.strPath, static_cast<std::size_t>(data) + 1, reason));
        return;
    }
    if (!mailbox.bIsImm)
        bytes = FixContentType(bytes);
    if (!WritePreviewFile(path, bytes, reason)) {
        SendLogLine(site.frame, MailFailureLine(mailbox.strPath, static_cast<std::size_t>(data) + 1,
                                                L"the preview cannot be shown: " + reason));
        return;
    }
    if (mailbox.bIsImm)
        reader->CollectImmAttachments(bytes.data(), bytes.size());

    // The page and the header band are made here from the bytes in hand; the file is there for the browser to
    // name, and nothing reads it back. One hand-over each: the page with the navigation, then the header band.
    {
        std::string page;
        try {
            page = RenderMailAsHtml(bytes);
        } catch (const std::bad_alloc&) {
            page.clear();   // a blank page; the header band is still read below
        }
        SendPreviewPath(site.frame, path, &page);
    }
    PreviewHeader header;
    ReadPreviewHeader(std::move(bytes), mailbox.bIsImm, *reader, header);
    if (header.textsRead || !header.attachmentsLabel.empty() || !header.attachmentNames.empty())
        site.viewer->ShowHeader(header);
    reader->m_attachmentEntries.clear();
}

}  // namespace

void ShowMailPreview(PreviewJobSite& site, int rowId)
{
    const MboxFileEntry* entry = nullptr;
    std::size_t mailInHand = 0;
    try {
        PreviewMail(site, rowId, entry, mailInHand);
        return;
    } catch (...) {
        // An unexpected error costs the preview of this mail only; the log names it.
        SendLogLine(site.frame, UnexpectedEndLine(L"preview", entry ? entry->strPath : std::wstring(), mailInHand,
                                                  CurrentErrorReason()));
    }
    if (entry && entry->pMboxFile)
        entry->pMboxFile->m_attachmentEntries.clear();
}

}  // namespace vt
