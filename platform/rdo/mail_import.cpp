#include "rdo/mail_import.h"

#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"
#include "cdo/part_header_end.h"
#include "cdo/part_line_limit.h"
#include "os/binary_file.h"
#include "os/text_convert.h"
#include "rdo/boundary_cut.h"
#include "rdo/code_pages.h"
#include "rdo/gmime_helpers.h"
#include "rdo/header_scan.h"
#include "rdo/lean_header_block.h"
#include "rdo/mapi_tags.h"
#include "rdo/message_importer.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vt::rdo {
namespace {

using pst::MessageData;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxHeaderBlock = 64u * 1024 * 1024;

/// The item of a mail that could not be parsed: its whole text is the body.
void FillUnparsed(std::string_view raw, MessageData& out)
{
    out.props.SetString(tag::kMessageClass, u"IPM.Note");
    out.props.SetString(tag::kSubject, u"");
    out.props.SetString(tag::kNormalizedSubject, u"");
    bool utf8 = false;
    out.props.SetString(tag::kBody, Utf8OrLatin1ToUtf16(raw, &utf8));
    out.props.SetInt32(tag::kInternetCodepage, utf8 ? kCodePageUtf8 : kCodePageLatin1);
    out.props.SetInt32(tag::kMessageFlags, 0);
}

void ImportParsedOrRaw(GMimeStream* stream, std::string_view headerBlock,
                       const std::function<std::string()>& readAll, const std::function<std::string()>& readTail,
                       MessageData& out, MailImportReport& report, const MailImportLimits& limits)
{
    CGObjectPtr<GMimeMessage> message(stream ? ParseMessage(stream) : nullptr);
    if (message) {
        report.parsed = true;
        CMessageImporter importer(limits);
        importer.SetUnparsedTail(readTail());
        importer.ImportMessage(message.Get(), out, 0, &headerBlock);
        return;
    }
    report.parsed = false;
    FillUnparsed(readAll(), out);
}

}  // namespace

std::u16string SubjectPrefixOf(const std::u16string& subject)
{
    const std::size_t colon = subject.find(u':');
    if (colon == std::u16string::npos || colon == 0 || colon > 3 || colon + 1 >= subject.size() ||
        subject[colon + 1] != u' ')
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char16_t c = subject[i];
        const bool digit = c >= u'0' && c <= u'9';
        const bool blank = c == u' ' || c == u'\t' || c == 0x3000 || c == 0x00A0;
        const bool punct = c < 0x80 && !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || digit) && !blank;
        if (digit || blank || punct || c < 0x20)
            return {};
    }
    return subject.substr(0, colon + 2);
}

namespace {

/// Parses `head` followed by `rest` (copied into the parser's memory) and imports the message into `out`;
/// false, with `out` untouched, when GMime finds no message in it.
bool ParseAndImport(std::string_view head, std::string_view rest, std::string_view headerBlock, MessageData& out,
                    MailImportReport& report, const MailImportLimits& limits, std::string_view tail = {})
{
    GByteArray* array = g_byte_array_sized_new(static_cast<guint>(head.size() + rest.size()));
    g_byte_array_append(array, reinterpret_cast<const guint8*>(head.data()), static_cast<guint>(head.size()));
    g_byte_array_append(array, reinterpret_cast<const guint8*>(rest.data()), static_cast<guint>(rest.size()));
    CGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(array));
    CGObjectPtr<GMimeMessage> message(ParseMessage(stream.Get()));
    if (!message)
        return false;
    report.parsed = true;
    CMessageImporter importer(limits);
    importer.SetUnparsedTail(std::string(tail));
    importer.ImportMessage(message.Get(), out, 0, &headerBlock);
    return true;
}

/// Imports a mail held in memory; `raw` is all of it as read, with any leading mbox "From " line.
void ImportHeldMail(std::string_view raw, MessageData& out, MailImportReport& report, const MailImportLimits& limits)
{
    const std::string_view mail = raw.substr(MboxFromLineLength(raw));
    const HeaderEnd end = FindHeaderEnd(mail);
    const std::size_t headerEnd = end.end;
    const std::string_view headerBlock = mail.substr(0, std::min(headerEnd, mail.size()));
    // GMime gets only the header fields the import reads (it builds objects for every field it is given);
    // the transport headers still come from the whole block. Should that fail to parse, the mail goes as is.
    // A mail of very many parts is parsed up to the bound on its boundary lines; the rest is kept as its text.
    std::string_view body = headerEnd != std::string_view::npos ? mail.substr(headerEnd) : std::string_view();
    const std::size_t cut = CutAfterBoundaryLines(body, FieldValue(headerBlock, "Content-Type"), kMaxBoundaryLines);
    const std::string_view tail = body.substr(cut);
    body = body.substr(0, cut);
    std::string endedBody;   // the body with every part header ended by its empty line, when one lacked it
    if (EndPartHeaders(body, FieldValue(headerBlock, "Content-Type"), endedBody))
        body = endedBody;
    std::string lean;
    if (headerEnd != std::string_view::npos && LeanHeaderBlock(WithBlankLine(headerBlock, end), lean) &&
        ParseAndImport(lean, body, headerBlock, out, report, limits, tail))
        return;
    if (headerEnd != std::string_view::npos &&
        ParseAndImport(WithBlankLine(headerBlock, end), body, headerBlock, out, report, limits, tail))
        return;
    if (ParseAndImport(mail, {}, headerBlock, out, report, limits))
        return;
    report.parsed = false;
    FillUnparsed(mail, out);
}

}  // namespace

void ImportMailBytes(std::string_view bytes, MessageData& out, MailImportReport& report, const MailImportLimits& limits)
{
    EnsureGMimeInitialised();
    out = MessageData{};
    report = MailImportReport{};
    ImportHeldMail(bytes, out, report, limits);
}

bool ImportMailFile(const std::wstring& path, MessageData& out, MailImportReport& report, const MailImportLimits& limits)
{
    EnsureGMimeInitialised();
    out = MessageData{};
    report = MailImportReport{};
    CBinaryFile file;
    if (!file.OpenRead(path)) {
        report.error = "cannot open the mail file";
        return false;
    }
    const std::uint64_t size = file.GetLengthWhenOpened();

    // A mail of ordinary size is read at once and parsed in memory; a large one is parsed from the file.
    if (size <= kMailParsedInMemoryBytes) {
        const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        const std::size_t n = size ? file.ReadAt(0, buffer.get(), static_cast<std::size_t>(size)) : 0;
        ImportHeldMail(std::string_view(buffer.get(), n), out, report, limits);
        return true;
    }

    // The header block, read in chunks up to its end (after a leading mbox "From " line).
    std::string head;
    std::size_t skip = 0;
    HeaderEnd end;
    std::size_t searched = 0;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const std::size_t n = file.ReadAt(head.size(), buffer.data(), buffer.size());
        head.append(buffer.data(), n);
        const bool atEnd = n == 0;
        const bool fromLine = head.starts_with("From ");
        const std::size_t nl = head.find('\n');
        if (!atEnd && (head.size() < 5 || (fromLine && nl == std::string::npos)))
            continue;
        skip = fromLine ? (nl == std::string::npos ? head.size() : nl + 1) : 0;
        const std::string_view mail = std::string_view(head).substr(skip);
        end = FindHeaderEnd(mail, searched);
        // The next search looks again at the last line feed, whose line may not have been whole.
        const std::size_t lastLineFeed = mail.rfind('\n');
        searched = lastLineFeed != std::string_view::npos && lastLineFeed > 2 ? lastLineFeed - 2 : 0;
        if (end.end != std::string::npos || atEnd || head.size() >= kMaxHeaderBlock)
            break;
    }
    const std::size_t headerEnd = end.end;
    const std::string_view mail = std::string_view(head).substr(skip);
    const std::string headerBlock(mail.substr(0, std::min(headerEnd, mail.size())));

    // A mail of very many parts is parsed up to the bound on its boundary lines; the rest is kept as its text.
    const std::uint64_t bodyStart = skip + std::min(headerEnd, mail.size());
    const std::uint64_t cut = headerEnd == std::string::npos
                                  ? size
                                  : BoundaryCutInFile(file, bodyStart, size, FieldValue(headerBlock, "Content-Type"));

    CGObjectPtr<GMimeStream> stream(g_mime_stream_file_open(ToUtf8(path).c_str(), "rb", nullptr));
    CGObjectPtr<GMimeStream> body;
    const gint64 parsedEnd = cut < size ? static_cast<gint64>(cut) : -1;
    const auto headerEnds = headerEnd == std::string::npos
                                ? std::vector<std::pair<std::uint64_t, std::string_view>>()
                                : PartHeaderEndsInFile(file, bodyStart, cut, FieldValue(headerBlock, "Content-Type"));
    if (stream && headerEnd != std::string::npos && (!end.blankLine || !headerEnds.empty())) {
        // The header block without its blank line: GMime reads it with one, then the body from where it ends;
        // so do the part headers without theirs.
        const std::string block = WithBlankLine(headerBlock, end);
        body.Reset(g_mime_stream_cat_new());
        const auto add = [&](GMimeStream* piece) {
            CGObjectPtr<GMimeStream> owned(piece);
            g_mime_stream_cat_add_source(GMIME_STREAM_CAT(body.Get()), owned.Get());
        };
        if (end.blankLine)
            add(g_mime_stream_substream(stream.Get(), static_cast<gint64>(skip), static_cast<gint64>(bodyStart)));
        else
            add(g_mime_stream_mem_new_with_buffer(block.data(), block.size()));
        std::uint64_t from = bodyStart;
        for (const auto& [at, lineBreak] : headerEnds) {
            add(g_mime_stream_substream(stream.Get(), static_cast<gint64>(from), static_cast<gint64>(at)));
            add(g_mime_stream_mem_new_with_buffer(lineBreak.data(), lineBreak.size()));
            from = at;
        }
        add(g_mime_stream_substream(stream.Get(), static_cast<gint64>(from), parsedEnd));
    } else if (stream && (skip > 0 || parsedEnd >= 0)) {
        body.Reset(g_mime_stream_substream(stream.Get(), static_cast<gint64>(skip), parsedEnd));
    }
    GMimeStream* source = body ? body.Get() : stream.Get();

    auto readTail = [&]() {
        std::string tail;
        if (cut < size) {
            tail.resize(static_cast<std::size_t>(size - cut));
            tail.resize(file.ReadAt(cut, tail.data(), tail.size()));
        }
        return tail;
    };
    // The mail's own text, without the mailbox's separator line.
    auto readAll = [&]() {
        std::string all;
        all.resize(static_cast<std::size_t>(size - skip));
        const std::size_t n = all.empty() ? 0 : file.ReadAt(skip, all.data(), all.size());
        all.resize(n);
        return all;
    };
    ImportParsedOrRaw(source, headerBlock, readAll, readTail, out, report, limits);
    return true;
}

}  // namespace vt::rdo