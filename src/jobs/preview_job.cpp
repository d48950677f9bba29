#include "jobs/preview_job.h"

#include "cdo/ado_stream.h"
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "jobs/mail_cutter.h"
#include "jobs/mail_extract.h"
#include "jobs/repaired_mail_copy.h"
#include "mailbox/mbox_file.h"
#include "os/binary_file.h"
#include "os/escaped_error.h"
#include "os/file_system.h"
#include "os/system_error_text.h"
#include "os/text_convert.h"
#include "web/mht_render.h"
#include "web/preview_excerpt.h"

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

/// The header band of the parsed mail. What was read before a failing call stays in `header`.
void ReadPreviewHeader(const CCdoMessage& message, bool isImm, const CMboxFile& reader, PreviewHeader& header)
{
    try {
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

/// The page and the header band of the mail in `bytes`, which it takes, from one parse. A mail that cannot be
/// parsed shows as text with an empty header; a page that finds no memory stays empty (a blank page).
void ReadPreview(std::string&& bytes, bool cut, bool isImm, const CMboxFile& reader, PreviewShown& shown)
{
    const std::string_view note = cut ? std::string_view(kPreviewCutNote) : std::string_view();
    try {
        CCdoMessage message;
        try {
            CAdoStream stream;
            if (!stream.Open()) {
                shown.page = RenderRawMailAsText(bytes, note);
                return;
            }
            stream.Write(bytes.data(), bytes.size());
            message.OpenObject(stream, L"_Stream");
        } catch (const CCdoError&) {
            shown.page = RenderRawMailAsText(bytes, note);
            return;
        }
        bytes = std::string();  // the message holds what it needs
        ReadPreviewHeader(message, isImm, reader, shown.header);
        shown.page = RenderMessageAsHtml(message, note);
    } catch (const std::bad_alloc&) {
        shown.page.clear();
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

/// PreviewMailAt without its last catch. `entry` becomes the listed folder's mailbox.
void PreviewMailIn(PreviewJobSite& site, std::size_t mailIndex, const MboxFileEntry*& entry)
{
    entry = site.entry;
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
    if (path.empty())
        return;
    // The file gets the whole mail, piece by piece; the preview keeps only the excerpt.
    CPreviewExcerpt excerpt;
    MailCopy copied = MailCopy::Copied;
    bool noMemory = false;
    const MailWriteResult written = WriteMailPieces(path, [&](const MailPieceSink& sink, std::wstring& reason) {
        copied = CopyMailRepaired(*reader, mailIndex, !mailbox.bIsImm, [&](const char* data, std::size_t size) {
            try {
                excerpt.Feed(std::string_view(data, size));
            } catch (const std::bad_alloc&) {
                noMemory = true;
                return false;
            }
            return sink(data, size);
        }, reason);
        return copied;
    });
    if (!written.bWritten) {
        std::wstring reason = written.strReason;
        if (noMemory)
            reason = L"the preview cannot be shown: " + NoMemoryForMail(reader->m_offsets[mailIndex + 1] -
                                                                        reader->m_offsets[mailIndex]);
        else if (copied != MailCopy::NotHeld)
            reason = L"the preview cannot be shown: " + reason;
        SendLogLine(site.frame, MailFailureLine(mailbox.strPath, mailIndex + 1, reason));
        return;
    }
    std::string bytes = excerpt.Take();
    if (mailbox.bIsImm)
        reader->CollectImmAttachments(bytes.data(), bytes.size());

    PreviewShown shown;
    ReadPreview(std::move(bytes), excerpt.IsTextCut(), mailbox.bIsImm, *reader, shown);
    SendPreviewPath(site.frame, path, &shown);
    reader->m_attachmentEntries.clear();
}

/// The log line of a preview that ended on an unexpected error; `mailNumber` 0 when no mail was in hand yet.
void ReportUnexpectedEnd(PreviewJobSite& site, const MboxFileEntry* entry, std::size_t mailNumber)
{
    // An unexpected error costs the preview of this mail only; the log names it.
    SendLogLine(site.frame, UnexpectedEndLine(L"preview", entry ? entry->strPath : std::wstring(), mailNumber,
                                              CurrentErrorReason()));
    if (entry && entry->pMboxFile)
        entry->pMboxFile->m_attachmentEntries.clear();
}

}  // namespace

void PreviewMailAt(PreviewJobSite& site, std::size_t mailIndex)
{
    const MboxFileEntry* entry = nullptr;
    try {
        PreviewMailIn(site, mailIndex, entry);
    } catch (...) {
        ReportUnexpectedEnd(site, entry, mailIndex + 1);
    }
}

void ShowMailPreview(PreviewJobSite& site, int rowId)
{
    LPARAM data = 0;
    try {
        if (!site.grid || !site.grid->GetRowData(rowId, data) || data < 0)
            return;
    } catch (...) {
        ReportUnexpectedEnd(site, site.entry, 0);
        return;
    }
    PreviewMailAt(site, static_cast<std::size_t>(data));
}

}  // namespace vt
