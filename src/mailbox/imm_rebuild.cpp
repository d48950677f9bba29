/*
 * Rebuilds an ".imm" mail file. The file is first read through an ADO stream into CCdoMessage,
 * which yields the header fields, the body and the attachment sources. Then a new multipart mail
 * is written through CMimeComposer into a ".rebuild" file beside the target. That file is renamed
 * over the original only when every write succeeded; otherwise it is deleted. Attachment entries
 * are resolved to paths under the attachments folder, and an entry that cannot be read still gets
 * a part, with no name and no content. The message is read in full and its stream closed before
 * the temporary file is created.
 */
#include "mailbox/imm_rebuild.h"

#include "cdo/ado_stream.h"
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "cdo/charset_text.h"
#include "cdo/local_time.h"
#include "mailbox/address_field.h"
#include "mailbox/base64.h"
#include "mailbox/mbox_file.h"
#include "mailbox/mime_composer.h"
#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"

#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

namespace vt {

namespace {

// A multiple of 57 bytes, so a full read leaves the line encoder nothing to carry into the next
// read.
constexpr std::size_t kReadChunk = 57 * 16384;   // whole base64 lines per read

/// The bytes of an entry as they name the file (the reader widened every byte to one character).
std::string EntryBytes(std::wstring_view entry)
{
    // A character above 0xFF cannot come from a widened byte, so such an entry is taken as text
    // and written as UTF-8. Otherwise each character is narrowed back to its byte.
    for (wchar_t c : entry)
        if (static_cast<std::uint32_t>(c) > 0xFF)
            return ToUtf8(entry);
    return ToLatin1(entry);
}

/// True when the relative name stays inside its folder: not empty, not absolute, no ".." segment, no NUL byte.
bool StaysInsideFolder(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;   // a drive ("C:...")
    std::size_t start = 0;
    // The `<=` also tests the segment after the last separator, so "a/.." is checked as "a" and
    // "..". Only a segment of exactly ".." is refused; "..." passes.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

/// The local date for the Date field: the received time, else the sent time, between 1970 and 3000.
std::optional<CivilTime> MailDate(const CCdoMessage& message)
{
    std::optional<double> date = message.ReceivedTime();
    // A received time of 0.0 counts as missing, so the sent time is tried.
    if (!date || *date == 0.0)
        date = message.SentOn();
    if (!date)
        return std::nullopt;
    std::optional<CivilTime> fields = FromAutomationDate(*date);
    if (!fields)
        return std::nullopt;
    std::optional<CivilTime> local = NormaliseLocal(*fields);
    // A date that cannot be normalised, or that lies outside the years 1970 to 3000, gives no Date
    // field.
    if (!local || local->year < 1970 || local->year > 3000)
        return std::nullopt;
    return local;
}

struct AttachmentSource {
    std::string nameWord;          // encoded word of the file name; empty when the file cannot be read
    std::filesystem::path path;
};

AttachmentSource ResolveAttachment(const std::wstring& entry, const std::wstring& folder)
{
    AttachmentSource source;
    // Leading '-' characters are dropped. An entry made only of dashes becomes empty, which
    // StaysInsideFolder refuses, so the part has no name.
    std::size_t dashes = entry.find_first_not_of(L'-');
    std::wstring name = dashes == std::wstring::npos ? std::wstring() : entry.substr(dashes);
    std::string bytes = EntryBytes(name);
    if (!StaysInsideFolder(bytes))
        return source;
    std::string fileName = bytes;
    std::size_t slash = fileName.find_last_of("\\/");
    if (slash != std::string::npos)
        fileName = fileName.substr(slash + 1);
    // A name ending in a separator, such as "sub/", names no file.
    if (fileName.empty())
        return source;
    // Entries name sub-folders with either separator ("sub\\a.txt"); inside the folder both are the platform's.
    std::string relative = bytes;
    if (kPathSeparator != L'\\')
        for (char& c : relative)
            if (c == '\\')
                c = static_cast<char>(kPathSeparator);
    source.path = ToFsPath(folder) / std::filesystem::path(relative);
    // The name's bytes are read as UTF-8 when they are valid UTF-8, else as Latin-1.
    source.nameWord = MakeEncodedWord(IsValidUtf8(fileName) ? FromUtf8(fileName) : FromLatin1(fileName));
    return source;
}

/// Streams one attachment part; false when writing or reading fails (the rebuild is then abandoned).
bool WriteAttachmentPart(CMimeComposer& composer, const AttachmentSource& source)
{
    std::vector<CMimeComposer::Field> fields{{"Content-Transfer-Encoding", "base64"}};
    CBinaryFile file;
    // The part is nameless and empty if the name is missing, the path is a folder, or the file
    // will not open.
    bool readable = !source.nameWord.empty() && !FolderExists(FromFsPath(source.path))
                    && file.OpenRead(FromFsPath(source.path));
    if (!readable) {
        fields.emplace_back("Content-Type", "application/octet-stream");
        return composer.BeginPart(fields) && composer.EndPart();
    }
    fields.emplace_back("Content-Type", WithParameter("application/octet-stream", "name", source.nameWord));
    if (!composer.BeginPart(fields))
        return false;
    std::vector<std::uint8_t> chunk(kReadChunk);
    CBase64LineEncoder encoder;
    std::string encoded;
    std::uint64_t offset = 0;
    const std::uint64_t length = file.GetLength();
    // The length is read once; a read that returns nothing before that length aborts the whole
    // rebuild.
    while (offset < length) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - offset));
        std::size_t got = file.ReadAt(offset, chunk.data(), want);
        if (got == 0)
            return false;   // the file could not be read to its end
        offset += got;
        encoded.clear();
        encoder.Feed(chunk.data(), got, encoded);
        if (!composer.WriteContent(encoded))
            return false;
    }
    encoded.clear();
    encoder.Finish(encoded);
    // Finish writes the last, padded line before the part is closed.
    return composer.WriteContent(encoded) && composer.EndPart();
}

}  // namespace

bool RebuildImmMail(const std::wstring& emlPath, const std::vector<std::wstring>& entries,
                    const std::wstring& attachmentsFolder)
{
    std::filesystem::path target = ToFsPath(emlPath);
    std::filesystem::path temporary = target;
    // Writing to a side file keeps the original untouched until the final rename.
    temporary += ".rebuild";
    bool written = false;
    try {
        CCdoMessage message;
        CAdoStream stream;
        if (!stream.Open())
            return false;
        stream.LoadFromFile(emlPath);
        message.OpenObject(stream, L"_Stream");
        // Rebuilding a mail the reader read only in part would drop its tail.
        if (message.IsPartial())
            return false;   // what lies past the reader's bound would be lost: the file stays as it is

        std::vector<CMimeComposer::Field> header;
        struct HeaderSource {
            const char* name;
            std::wstring (CCdoMessage::*getter)() const;
            bool addresses;   // an address list keeps its addresses; only its display names are encoded
        };
        const HeaderSource fields[] = {
            {"To", &CCdoMessage::To, true},   {"From", &CCdoMessage::From, true},
            {"CC", &CCdoMessage::CC, true},   {"BCC", &CCdoMessage::BCC, true},
            {"Subject", &CCdoMessage::Subject, false},
        };
        for (const HeaderSource& field : fields) {
            // The getter gives the decoded text, and an empty value leaves the field out.
            std::wstring text = (message.*field.getter)();
            if (text.empty())
                continue;
            // Only To, From, CC and BCC are re-encoded from their raw value. If that yields
            // nothing, or the field is Subject, the decoded text becomes one encoded word.
            std::string value = field.addresses ? EncodeAddressField(message.RawField(field.name)) : std::string();
            header.emplace_back(field.name, value.empty() ? MakeEncodedWord(text) : std::move(value));
        }
        if (std::optional<CivilTime> date = MailDate(message))
            header.emplace_back("Date", FormatMailDate(*date));

        std::vector<CMimeComposer::Field> bodyFields;
        std::string bodyContent;
        std::wstring html = message.HTMLBody();
        if (!html.empty()) {
            // UTF-8 keeps every character of the body, whatever the system's code page.
            bodyFields = {{"Content-Type", WithParameter("text/html", "charset", "UTF-8")},
                          {"Content-Transfer-Encoding", "quoted-printable"}};
            bodyContent = EncodeQuotedPrintable(ToUtf8(html));
        } else {
            std::wstring text = message.TextBody();
            if (!text.empty()) {
                bodyFields = {{"Content-Type", WithParameter("text/plain", "charset", "UTF-8")},
                              {"Content-Transfer-Encoding", "8bit"}};
                bodyContent = ToUtf8(text);
            }
        }
        // All reading of the source ends here; the output is written only after this.
        stream.Close();

        std::vector<AttachmentSource> sources;
        sources.reserve(entries.size());
        for (const std::wstring& entry : entries)
            sources.push_back(ResolveAttachment(entry, attachmentsFolder));

        CBinaryFile out;
        if (!out.CreateWrite(FromFsPath(temporary)))
            return false;
        CMimeComposer composer([&out](std::string_view bytes) { return out.Write(bytes.data(), bytes.size()); });
        bool ok = true;
        // Once `ok` is false, the short-circuit stops every later write, but the chain still runs
        // to the end.
        for (const auto& [name, value] : header)
            ok = ok && composer.AddHeaderField(name, value);
        ok = ok && composer.EndHeader(MakeBoundary());
        // With neither an HTML nor a text body, the body part is still written, with no fields and
        // empty content.
        ok = ok && composer.BeginPart(bodyFields) && composer.WriteContent(bodyContent) && composer.EndPart();
        for (const AttachmentSource& source : sources)
            ok = ok && WriteAttachmentPart(composer, source);
        ok = ok && composer.Finish() && out.Flush();
        // Closed before the rename so the temporary file is complete.
        out.Close();
        if (ok) {
            std::error_code error;
            // The rename replaces the target; a failed rename leaves `written` false.
            std::filesystem::rename(temporary, target, error);
            written = !error;
        }
    } catch (const CCdoError&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    // Runs after exceptions too, so no ".rebuild" file is left behind; an error from the removal
    // is ignored.
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return written;
}

int CMboxFile::RebuildEmlWithAttachments(const std::wstring& emlPath)
{
    RebuildImmMail(emlPath, m_attachmentEntries, m_attachmentsFolder);
    return 1;
}

}  // namespace vt
