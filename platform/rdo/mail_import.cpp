#include "rdo/mail_import.h"

#include "os/binary_file.h"
#include "os/text_convert.h"
#include "rdo/code_pages.h"
#include "cdo/gmime_library.h"
#include "cdo/mime_body_classifier.h"
#include "cdo/part_line_limit.h"
#include "cdo/gobject_ptr.h"
#include "rdo/lean_header_block.h"
#include "rdo/mapi_tags.h"
#include "rdo/mime_content.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt::rdo {
namespace {

using pst::AttachmentData;
using pst::MessageData;
using pst::PropertyBag;
using pst::RecipientData;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxHeaderBlock = 64u * 1024 * 1024;
constexpr std::uint64_t kInMemoryLimit = 16u * 1024 * 1024;
// Room for the properties the import sets, so that the bags grow once.
constexpr std::size_t kMessageProps = 40;
constexpr std::size_t kRecipientProps = 9;
constexpr std::size_t kAttachmentProps = 12;

// ---- text helpers ------------------------------------------------------------------------------------------

std::u16string Utf8ToU16(std::string_view s)
{
    std::u16string out;
    DecodeUtf8(s, out, false);
    return out;
}

/// Bytes of unknown encoding as text: UTF-8 when they are valid UTF-8, otherwise every byte as its own
/// character, so that nothing is dropped.
std::u16string BytesToText(std::string_view s, bool* wasUtf8 = nullptr)
{
    std::u16string out;
    const bool utf8 = DecodeUtf8(s, out, true);
    if (wasUtf8)
        *wasUtf8 = utf8;
    if (utf8)
        return out;
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<unsigned char>(s[i]);
    return out;
}

std::u16string CStrToU16(const char* s)
{
    return s ? Utf8ToU16(s) : std::u16string();
}

std::string Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::u16string UpperAscii(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

/// "SMTP:ADDRESS" with a terminating zero, as search keys hold it.
std::string SearchKey(const std::u16string& address)
{
    std::string key;
    key.reserve(address.size() + 6);
    key = "SMTP:";
    AppendUtf16AsUtf8(UpperAscii(address), key);
    key.push_back('\0');
    return key;
}

/// True when `line` (up to its line feed) can be a header field's first line: a name of printable characters
/// but the colon, then a colon.
bool IsFieldLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    for (char c : line.substr(0, colon))
        if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126)
            return false;
    return true;
}

/// Where the header block of a mail ends. `end` is the offset just past its blank line; or, when a line that is
/// neither a header field nor its continuation comes first (after at least one field), the start of that line,
/// which is where the body starts (`blankLine` false). npos when neither is found. The search starts at `from`
/// (a line feed found before it has been looked at already; 0 looks from the start).
struct HeaderEnd {
    std::size_t end = std::string_view::npos;
    bool blankLine = true;
};

HeaderEnd FindHeaderEnd(std::string_view s, std::size_t from = 0)
{
    if (from == 0) {
        if (s.starts_with("\n"))
            return {1, true};
        if (s.starts_with("\r\n"))
            return {2, true};
    }
    // Text that does not open with a field is no header block; only a blank line can end it.
    const bool fields = IsFieldLine(s.substr(0, s.find('\n')));
    for (std::size_t i = from; (i = s.find('\n', i)) != std::string_view::npos; ++i) {
        if (i + 1 < s.size() && s[i + 1] == '\n')
            return {i + 2, true};
        if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n')
            return {i + 3, true};
        if (!fields || i + 1 >= s.size())
            break;
        const char next = s[i + 1];
        if (next == ' ' || next == '\t')
            continue;
        const std::size_t lineEnd = s.find('\n', i + 1);
        if (lineEnd == std::string_view::npos)
            break;  // the line may not be whole yet
        if (!IsFieldLine(s.substr(i + 1, lineEnd - i - 1)))
            return {i + 1, false};
    }
    return {};
}

/// Length of a leading mbox separator line ("From ..." up to and including its line feed), or 0.
std::size_t MboxFromLineLength(std::string_view s)
{
    if (!s.starts_with("From "))
        return 0;
    const std::size_t nl = s.find('\n');
    return nl == std::string_view::npos ? s.size() : nl + 1;
}

// ---- GMime helpers ---------------------------------------------------------------------------------------

std::optional<std::int64_t> FileTimeOf(GDateTime* dt)
{
    if (!dt)
        return std::nullopt;
    const std::int64_t unixSeconds = g_date_time_to_unix(dt);
    return FileTimeFromUnix(unixSeconds) + static_cast<std::int64_t>(g_date_time_get_microsecond(dt)) * 10;
}

std::string HeaderValue(GMimeObject* obj, const char* name)
{
    const char* v = g_mime_object_get_header(obj, name);
    return v ? Trim(v) : std::string();
}

/// The text of a part in UTF-8, US-ASCII or ISO-8859-1 whose bytes need no conversion table, decoded straight
/// into UTF-16; the same text as GMime's conversion to UTF-8 gives. False for other charsets and for bytes
/// that GMime would change (it drops invalid sequences, and its C string ends at a zero byte); those go
/// through GMime.
/// How many bytes at the end of `s` start a UTF-8 sequence that the next piece completes (0 to 3).
std::size_t IncompleteUtf8Tail(std::string_view s)
{
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

bool DecodeUnconvertedText(const char* charset, GMimePart* part, std::u16string& out)
{
    const bool utf8 = g_ascii_strcasecmp(charset, "utf-8") == 0;
    const bool latin1 = !utf8 && g_ascii_strcasecmp(charset, "iso-8859-1") == 0;
    if (!utf8 && !latin1 && g_ascii_strcasecmp(charset, "us-ascii") != 0)
        return false;
    // The content comes in pieces (a large part is read from the file), each decoded straight into the text.
    out.clear();
    out.reserve(DecodedSizeBound(part));
    std::string carry;  // the start of a UTF-8 sequence that the next piece completes
    std::u16string decoded;
    bool ok = true;
    ReadPartContent(part, [&](std::string_view piece) {
        if (piece.find('\0') != std::string_view::npos) {
            ok = false;
            return false;
        }
        if (latin1) {
            // Every byte is the code point of its character.
            const std::size_t at = out.size();
            out.resize(at + piece.size());
            for (std::size_t i = 0; i < piece.size(); ++i)
                out[at + i] = static_cast<unsigned char>(piece[i]);
            return true;
        }
        std::string joined;
        if (!carry.empty()) {
            joined = carry;
            joined.append(piece);
            piece = joined;
        }
        const std::size_t keep = IncompleteUtf8Tail(piece);
        const std::string_view whole = piece.substr(0, piece.size() - keep);
        if ((!utf8 && !IsAscii(whole)) || !DecodeUtf8(whole, decoded, true)) {
            ok = false;
            return false;
        }
        out += decoded;
        carry.assign(piece.substr(piece.size() - keep));
        return true;
    });
    return ok && carry.empty();
}

/// A MIME object written out as it stands (headers and content).
std::string SerializeObject(GMimeObject* obj)
{
    CGObjectPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(obj, nullptr, mem.Get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.Get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

std::string MimeTypeOf(GMimeObject* obj)
{
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    if (!ct)
        return "application/octet-stream";
    CGText mime(g_mime_content_type_get_mime_type(ct));
    return mime ? Lower(mime.Get()) : std::string("application/octet-stream");
}

// ---- addresses -------------------------------------------------------------------------------------------

struct Mailbox {
    std::u16string name;
    std::u16string address;
    std::u16string DisplayName() const { return name.empty() ? address : name; }
};

void CollectMailboxes(InternetAddressList* list, std::vector<Mailbox>& out, int depth = 0)
{
    if (!list || depth > 4)
        return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (!ia)
            continue;
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, depth + 1);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            Mailbox mb;
            mb.name = CStrToU16(internet_address_get_name(ia));
            mb.address = CStrToU16(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
            if (!mb.name.empty() || !mb.address.empty())
                out.push_back(std::move(mb));
        }
    }
}

/// The name of a mailbox whose address is empty ("MAILER DAEMON <>"), which GMime reads as no mailbox at all.
std::vector<Mailbox> NameWithEmptyAddress(std::string_view value)
{
    const std::size_t open = value.rfind('<');
    if (open == std::string_view::npos || Trim(value.substr(open + 1)) != ">")
        return {};
    std::string name = Trim(value.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return {};
    CGText decoded(g_mime_utils_header_decode_phrase(nullptr, name.c_str()));
    Mailbox mb;
    mb.name = CStrToU16(decoded ? decoded.Get() : name.c_str());
    return {std::move(mb)};
}

void AppendUInt32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void AppendUtf16z(std::string& out, const std::u16string& text)
{
    for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    out.append(2, '\0');
}

/// A one-off entry id of an SMTP mailbox: no flags, the one-off provider's id, version 0, Unicode strings
/// without rich text, then display name, address type and address, each ending in a zero.
std::string OneOffEntryId(const Mailbox& mb)
{
    static constexpr char kOneOffProvider[] = "\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02";
    constexpr std::uint16_t kUnicode = 0x8000;
    constexpr std::uint16_t kNoRichInfo = 0x0001;
    std::string id(4, '\0');
    id.append(kOneOffProvider, 16);
    id.append(2, '\0');
    const std::uint16_t flags = kUnicode | kNoRichInfo;
    id.push_back(static_cast<char>(flags & 0xFF));
    id.push_back(static_cast<char>(flags >> 8));
    AppendUtf16z(id, mb.DisplayName());
    AppendUtf16z(id, u"SMTP");
    AppendUtf16z(id, mb.address);
    return id;
}

/// A list of entry ids: their count and total size, then each with its size, padded to four bytes.
std::string FlatEntryList(const std::vector<Mailbox>& boxes)
{
    std::string entries;
    for (const Mailbox& mb : boxes) {
        const std::string id = OneOffEntryId(mb);
        AppendUInt32(entries, static_cast<std::uint32_t>(id.size()));
        entries += id;
        entries.append((4 - id.size() % 4) % 4, '\0');
    }
    std::string list;
    AppendUInt32(list, static_cast<std::uint32_t>(boxes.size()));
    AppendUInt32(list, static_cast<std::uint32_t>(entries.size()));
    return list + entries;
}

std::u16string JoinDisplayNames(const std::vector<Mailbox>& boxes)
{
    std::u16string s;
    for (const Mailbox& mb : boxes) {
        if (!s.empty())
            s += u"; ";
        s += mb.DisplayName();
    }
    return s;
}

void AddRecipients(MessageData& msg, const std::vector<Mailbox>& boxes, std::int32_t type)
{
    for (const Mailbox& mb : boxes) {
        RecipientData r;
        r.props.All().reserve(kRecipientProps);
        r.props.SetInt32(tag::kRecipientType, type);
        r.props.SetString(tag::kDisplayName, mb.DisplayName());
        r.props.SetString(tag::kTransmittableDisplayName, mb.DisplayName());
        r.props.SetString(tag::kAddrType, u"SMTP");
        r.props.SetString(tag::kEmailAddress, mb.address);
        r.props.SetString(tag::kSmtpAddress, mb.address);
        r.props.SetInt32(tag::kObjectType, tag::kObjectTypeMailUser);
        r.props.SetInt32(tag::kDisplayType, tag::kDisplayTypeMailUser);
        r.props.SetBinary(tag::kSearchKey, SearchKey(mb.address));
        msg.recipients.push_back(std::move(r));
    }
}

// ---- attachments ------------------------------------------------------------------------------------------

std::u16string ExtensionOf(const std::u16string& name)
{
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

/// An 8.3 form of a file name, for readers that know no other.
std::u16string ShortFileName(const std::u16string& name)
{
    std::u16string ext = ExtensionOf(name);
    std::u16string base = ext.empty() ? name : name.substr(0, name.size() - ext.size());
    auto clean = [](const std::u16string& s, std::size_t max) {
        std::u16string out;
        for (char16_t c : s) {
            if (out.size() >= max)
                break;
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                c == u'-')
                out.push_back(c);
        }
        return out;
    };
    std::u16string b = clean(base, 8);
    if (b.empty())
        b = u"ATTACH";
    std::u16string e = ext.empty() ? std::u16string() : clean(ext.substr(1), 3);
    return e.empty() ? b : b + u"." + e;
}

std::u16string DefaultExtension(const std::string& mime)
{
    static const std::pair<const char*, const char16_t*> kMap[] = {
        {"text/plain", u".txt"},      {"text/html", u".htm"},        {"text/calendar", u".ics"},
        {"text/csv", u".csv"},        {"text/xml", u".xml"},         {"image/png", u".png"},
        {"image/jpeg", u".jpg"},      {"image/gif", u".gif"},        {"image/bmp", u".bmp"},
        {"application/pdf", u".pdf"}, {"application/zip", u".zip"}, {"message/rfc822", u".eml"},
        {"application/pkcs7-signature", u".p7s"}, {"application/x-pkcs7-signature", u".p7s"},
    };
    for (const auto& [m, e] : kMap)
        if (mime == m)
            return e;
    return u".dat";
}

// ---- the import itself ---------------------------------------------------------------------------------

class Importer {
public:
    Importer(const MailImportLimits& limits) : m_limits(limits) {}

    void ImportMessage(GMimeMessage* message, MessageData& out, int embeddedDepth, const std::string_view* rawHeaders);
    /// The text of the mail past the parts that were parsed, kept as one more attachment of the top message.
    void SetUnparsedTail(std::string tail) { m_tail = std::move(tail); }

private:
    struct Bodies {
        bool havePlain = false;
        bool haveHtml = false;
        std::u16string plain;
        std::int32_t plainCodePage = 0;
        std::string html;
        std::int32_t htmlCodePage = 0;
        int attachmentCounter = 0;
    };

    void AddParts(GMimeObject* root, MessageData& msg, Bodies& bodies, int embeddedDepth);
    bool TakeAsBody(GMimeObject* obj, Bodies& bodies);
    void AddPartAttachment(GMimePart* part, MessageData& msg, Bodies& bodies, bool hidden);
    void AddRawAttachment(GMimeObject* obj, MessageData& msg, Bodies& bodies);
    void AddEmbedded(GMimeMessagePart* mp, MessageData& msg, Bodies& bodies, int embeddedDepth);
    static void SetFileNameProps(PropertyBag& props, const std::u16string& name);
    void AddRawBytes(std::string bytes, MessageData& msg, Bodies& bodies);
    static std::u16string NextAttachmentName(Bodies& bodies);

    MailImportLimits m_limits;
    std::string m_tail;
};

std::u16string Importer::NextAttachmentName(Bodies& bodies)
{
    std::string num = std::to_string(++bodies.attachmentCounter);
    if (num.size() < 5)
        num.insert(0, 5 - num.size(), '0');
    return u"ATT" + Utf8ToU16(num);
}

void Importer::SetFileNameProps(PropertyBag& props, const std::u16string& name)
{
    props.SetString(tag::kAttachLongFilename, name);
    props.SetString(tag::kAttachFilename, ShortFileName(name));
    const std::u16string ext = ExtensionOf(name);
    if (!ext.empty())
        props.SetString(tag::kAttachExtension, ext);
    props.SetString(tag::kDisplayName, name);
}

bool Importer::TakeAsBody(GMimeObject* obj, Bodies& bodies)
{
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    if (!ct)
        return false;
    const bool plain = g_mime_content_type_is_type(ct, "text", "plain");
    if (!GMIME_IS_PART(obj) || (plain ? bodies.havePlain : bodies.haveHtml))
        return false;
    const char* charsetC = g_mime_object_get_content_type_parameter(obj, "charset");
    const std::string charset = charsetC ? Trim(charsetC) : std::string();
    const std::int32_t cp = CodePageOfCharset(charset);
    if (plain) {
        bodies.havePlain = true;
        if (GMIME_IS_TEXT_PART(obj) && !charset.empty()) {
            if (!DecodeUnconvertedText(charsetC, GMIME_PART(obj), bodies.plain)) {
                CGText text(g_mime_text_part_get_text(GMIME_TEXT_PART(obj)));
                bodies.plain = text ? Utf8ToU16(text.Get()) : BytesToText(DecodePartContent(GMIME_PART(obj)));
            }
        } else {
            bodies.plain = BytesToText(DecodePartContent(GMIME_PART(obj)));
        }
        bodies.plainCodePage = cp ? cp : kCodePageUtf8;
        return true;
    }
    bodies.haveHtml = true;
    std::string bytes = DecodePartContent(GMIME_PART(obj));
    if (cp != 0) {
        bodies.html = std::move(bytes);
        bodies.htmlCodePage = cp;
    } else if (charset.empty()) {
        // No charset given: keep the bytes as they are and say what they look like.
        bodies.htmlCodePage = IsValidUtf8(bytes) ? kCodePageUtf8 : 28591;
        bodies.html = std::move(bytes);
    } else {
        // A charset we have no code page for: store the text as UTF-8.
        CGText text(GMIME_IS_TEXT_PART(obj) ? g_mime_text_part_get_text(GMIME_TEXT_PART(obj)) : nullptr);
        bodies.html = text ? std::string(text.Get()) : std::move(bytes);
        bodies.htmlCodePage = kCodePageUtf8;
    }
    return true;
}

void Importer::AddPartAttachment(GMimePart* part, MessageData& msg, Bodies& bodies, bool hidden)
{
    GMimeObject* obj = GMIME_OBJECT(part);
    AttachmentData att;
    att.props.All().reserve(kAttachmentProps);
    const std::string mime = MimeTypeOf(obj);
    std::u16string name = CStrToU16(g_mime_part_get_filename(part));
    if (name.empty()) {
        name = NextAttachmentName(bodies) + DefaultExtension(mime);
    }
    att.data = DecodePartContent(part);
    att.props.SetInt32(tag::kAttachMethod, tag::kAttachByValue);
    SetFileNameProps(att.props, name);
    att.props.SetString(tag::kAttachMimeTag, Utf8ToU16(mime));
    if (const char* cid = g_mime_part_get_content_id(part))
        att.props.SetString(tag::kAttachContentId, Utf8ToU16(cid));
    if (const char* loc = g_mime_part_get_content_location(part))
        att.props.SetString(tag::kAttachContentLocation, Utf8ToU16(loc));
    att.props.SetInt32(tag::kAttachSize, static_cast<std::int32_t>(std::min<std::size_t>(att.data.size(), 0x7FFFFFFF)));
    att.props.SetInt32(tag::kRenderingPosition, -1);
    if (hidden)
        att.props.SetBool(tag::kAttachmentHidden, true);
    msg.attachments.push_back(std::move(att));
}

void Importer::AddRawAttachment(GMimeObject* obj, MessageData& msg, Bodies& bodies)
{
    AddRawBytes(SerializeObject(obj), msg, bodies);
}

void Importer::AddRawBytes(std::string bytes, MessageData& msg, Bodies& bodies)
{
    AttachmentData att;
    att.props.All().reserve(kAttachmentProps);
    att.data = std::move(bytes);
    const std::u16string name = NextAttachmentName(bodies) + u".eml";
    att.props.SetInt32(tag::kAttachMethod, tag::kAttachByValue);
    SetFileNameProps(att.props, name);
    att.props.SetString(tag::kAttachMimeTag, u"message/rfc822");
    att.props.SetInt32(tag::kAttachSize, static_cast<std::int32_t>(std::min<std::size_t>(att.data.size(), 0x7FFFFFFF)));
    att.props.SetInt32(tag::kRenderingPosition, -1);
    msg.attachments.push_back(std::move(att));
}

void Importer::AddEmbedded(GMimeMessagePart* mp, MessageData& msg, Bodies& bodies, int embeddedDepth)
{
    GMimeMessage* inner = g_mime_message_part_get_message(mp);
    if (!inner || embeddedDepth + 1 > m_limits.maxEmbeddedDepth) {
        AddRawAttachment(GMIME_OBJECT(mp), msg, bodies);
        return;
    }
    auto embedded = std::make_shared<MessageData>();
    ImportMessage(inner, *embedded, embeddedDepth + 1, nullptr);
    AttachmentData att;
    att.props.All().reserve(kAttachmentProps);
    att.props.SetInt32(tag::kAttachMethod, tag::kAttachEmbeddedMessage);
    std::u16string display;
    if (const pst::Property* subj = embedded->props.Find(tag::kSubject))
        if (const auto* s = std::get_if<std::u16string>(&subj->value))
            display = *s;
    const char* fileName = g_mime_object_get_content_disposition_parameter(GMIME_OBJECT(mp), "filename");
    if (!fileName)
        fileName = g_mime_object_get_content_type_parameter(GMIME_OBJECT(mp), "name");
    if (fileName) {
        CGText decoded(g_mime_utils_header_decode_text(nullptr, fileName));
        SetFileNameProps(att.props, CStrToU16(decoded ? decoded.Get() : fileName));
        if (!display.empty())
            att.props.SetString(tag::kDisplayName, display);
    } else {
        att.props.SetString(tag::kDisplayName, display.empty() ? std::u16string(u"Attached message") : display);
    }
    att.props.SetString(tag::kAttachMimeTag, u"message/rfc822");
    att.props.SetInt32(tag::kRenderingPosition, -1);
    att.embedded = std::move(embedded);
    msg.attachments.push_back(std::move(att));
}

void Importer::AddParts(GMimeObject* root, MessageData& msg, Bodies& bodies, int embeddedDepth)
{
    ClassifyMimeParts(
        root,
        [&](GMimeObject* obj, MimePartRole role) {
            switch (role) {
            case MimePartRole::kTextBody:
            case MimePartRole::kHtmlBody:
                if (TakeAsBody(obj, bodies))
                    return;
                break;
            case MimePartRole::kAttachedMail:
                AddEmbedded(GMIME_MESSAGE_PART(obj), msg, bodies, embeddedDepth);
                return;
            case MimePartRole::kKeptWhole:
                AddRawAttachment(obj, msg, bodies);
                return;
            case MimePartRole::kInlineResource:
            case MimePartRole::kAttachment: break;
            }
            AddPartAttachment(GMIME_PART(obj), msg, bodies, role == MimePartRole::kInlineResource);
        },
        m_limits.maxMimeDepth);
}

void Importer::ImportMessage(GMimeMessage* message, MessageData& out, int embeddedDepth,
                             const std::string_view* rawHeaders)
{
    GMimeObject* obj = GMIME_OBJECT(message);
    PropertyBag& p = out.props;
    p.All().reserve(kMessageProps);
    p.SetString(tag::kMessageClass, u"IPM.Note");

    // Subject
    const std::u16string subject = CStrToU16(g_mime_message_get_subject(message));
    const std::u16string prefix = SubjectPrefixOf(subject);
    p.SetString(tag::kSubject, subject);
    p.SetString(tag::kSubjectPrefix, prefix);
    p.SetString(tag::kNormalizedSubject, subject.substr(prefix.size()));
    p.SetString(tag::kConversationTopic, subject.substr(prefix.size()));

    // Sender and sent-representing: From is the author; Sender, when present, the one who sent it.
    std::vector<Mailbox> from, sender, to, cc, bcc;
    CollectMailboxes(g_mime_message_get_from(message), from);
    CollectMailboxes(g_mime_message_get_sender(message), sender);
    if (from.empty())
        from = NameWithEmptyAddress(HeaderValue(obj, "From"));
    if (sender.empty())
        sender = NameWithEmptyAddress(HeaderValue(obj, "Sender"));
    if (sender.empty())
        sender = from;
    if (from.empty())
        from = sender;
    if (!from.empty()) {
        p.SetString(tag::kSentRepresentingName, from[0].DisplayName());
        p.SetString(tag::kSentRepresentingAddrType, u"SMTP");
        p.SetString(tag::kSentRepresentingEmail, from[0].address);
        p.SetString(tag::kSentRepresentingSmtpAddress, from[0].address);
        p.SetBinary(tag::kSentRepresentingSearchKey, SearchKey(from[0].address));
    }
    if (!sender.empty()) {
        p.SetString(tag::kSenderName, sender[0].DisplayName());
        p.SetString(tag::kSenderAddrType, u"SMTP");
        p.SetString(tag::kSenderEmail, sender[0].address);
        p.SetString(tag::kSenderSmtpAddress, sender[0].address);
        p.SetBinary(tag::kSenderSearchKey, SearchKey(sender[0].address));
    }

    // Reply-To: the reply recipients, by name and by one-off entry id.
    std::vector<Mailbox> replyTo;
    CollectMailboxes(g_mime_message_get_reply_to(message), replyTo);
    if (!replyTo.empty()) {
        p.SetString(tag::kReplyRecipientNames, JoinDisplayNames(replyTo));
        p.SetBinary(tag::kReplyRecipientEntries, FlatEntryList(replyTo));
    }

    // Recipients
    CollectMailboxes(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO), to);
    CollectMailboxes(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_CC), cc);
    CollectMailboxes(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_BCC), bcc);
    out.recipients.reserve(to.size() + cc.size() + bcc.size());
    p.SetString(tag::kDisplayTo, JoinDisplayNames(to));
    p.SetString(tag::kDisplayCc, JoinDisplayNames(cc));
    p.SetString(tag::kDisplayBcc, JoinDisplayNames(bcc));
    AddRecipients(out, to, tag::kRecipientTo);
    AddRecipients(out, cc, tag::kRecipientCc);
    AddRecipients(out, bcc, tag::kRecipientBcc);

    // Dates: Date is the submit time; the topmost Received header's date the delivery time (else Date).
    const std::optional<std::int64_t> sent = FileTimeOf(g_mime_message_get_date(message));
    std::optional<std::int64_t> received;
    const std::string receivedHeader = HeaderValue(obj, "Received");
    if (const std::size_t semi = receivedHeader.rfind(';'); semi != std::string::npos) {
        const std::string dateText = Trim(std::string_view(receivedHeader).substr(semi + 1));
        CGDateTime dt(g_mime_utils_header_decode_date(dateText.c_str()));
        received = FileTimeOf(dt.Get());
    }
    if (sent)
        p.SetTime(tag::kClientSubmitTime, *sent);
    if (received || sent)
        p.SetTime(tag::kMessageDeliveryTime, received ? *received : *sent);

    // Identity and threading
    if (std::string id = HeaderValue(obj, "Message-ID"); !id.empty())
        p.SetString(tag::kInternetMessageId, Utf8ToU16(id));
    if (std::string v = HeaderValue(obj, "In-Reply-To"); !v.empty())
        p.SetString(tag::kInReplyToId, Utf8ToU16(v));
    if (std::string v = HeaderValue(obj, "References"); !v.empty())
        p.SetString(tag::kInternetReferences, Utf8ToU16(v));

    // Importance
    std::int32_t importance = 1;
    const std::string imp = Lower(HeaderValue(obj, "Importance"));
    const std::string xprio = HeaderValue(obj, "X-Priority");
    if (imp == "high" || xprio.starts_with("1") || xprio.starts_with("2"))
        importance = 2;
    else if (imp == "low" || xprio.starts_with("4") || xprio.starts_with("5"))
        importance = 0;
    p.SetInt32(tag::kImportance, importance);
    p.SetInt32(tag::kPriority, importance - 1);

    // Read state as mail programs record it in the mailbox.
    bool read = HeaderValue(obj, "Status").find('R') != std::string::npos;
    if (const std::string moz = HeaderValue(obj, "X-Mozilla-Status"); !moz.empty())
        read = read || (std::strtol(moz.c_str(), nullptr, 16) & 1) != 0;

    // Transport headers
    if (rawHeaders) {
        p.SetString(tag::kTransportMessageHeaders, BytesToText(*rawHeaders));
    } else {
        CGText headers(g_mime_object_get_headers(obj, nullptr));
        if (headers)
            p.SetString(tag::kTransportMessageHeaders, BytesToText(headers.Get()));
    }

    // Bodies and attachments
    Bodies bodies;
    AddParts(g_mime_message_get_mime_part(message), out, bodies, embeddedDepth);
    if (embeddedDepth == 0 && !m_tail.empty())
        AddRawBytes(std::move(m_tail), out, bodies);
    if (bodies.havePlain)
        p.SetString(tag::kBody, std::move(bodies.plain));
    if (bodies.haveHtml)
        p.SetBinary(tag::kHtml, std::move(bodies.html));
    p.SetInt32(tag::kInternetCodepage, bodies.haveHtml ? bodies.htmlCodePage
                                                       : (bodies.havePlain ? bodies.plainCodePage : kCodePageUtf8));

    std::int32_t flags = read ? tag::kMessageFlagRead : 0;
    if (!out.attachments.empty())
        flags |= tag::kMessageFlagHasAttach;
    p.SetInt32(tag::kMessageFlags, flags);
    p.SetBool(tag::kHasAttach, !out.attachments.empty());
}

/// The item of a mail that could not be parsed: its whole text is the body.
void FillUnparsed(std::string_view raw, MessageData& out)
{
    out.props.SetString(tag::kMessageClass, u"IPM.Note");
    out.props.SetString(tag::kSubject, u"");
    out.props.SetString(tag::kNormalizedSubject, u"");
    bool utf8 = false;
    out.props.SetString(tag::kBody, BytesToText(raw, &utf8));
    out.props.SetInt32(tag::kInternetCodepage, utf8 ? kCodePageUtf8 : 28591);
    out.props.SetInt32(tag::kMessageFlags, 0);
}

GMimeMessage* ParseMessage(GMimeStream* stream)
{
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.Get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.Get(), TRUE);
    return g_mime_parser_construct_message(parser.Get(), nullptr);
}

void ImportParsedOrRaw(GMimeStream* stream, std::string_view headerBlock,
                       const std::function<std::string()>& readAll, const std::function<std::string()>& readTail,
                       MessageData& out, MailImportReport& report, const MailImportLimits& limits)
{
    CGObjectPtr<GMimeMessage> message(stream ? ParseMessage(stream) : nullptr);
    if (message) {
        report.parsed = true;
        Importer importer(limits);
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
    Importer importer(limits);
    importer.SetUnparsedTail(std::string(tail));
    importer.ImportMessage(message.Get(), out, 0, &headerBlock);
    return true;
}

/// The unfolded value of the first field named `name` (any case) in a header block; empty when there is none.
std::string FieldValue(std::string_view block, std::string_view name)
{
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t nl = block.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = block.size();
        const std::string_view line = block.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.size() <= name.size() || line[name.size()] != ':' || Lower(std::string(line.substr(0, name.size()))) != Lower(std::string(name)))
            continue;
        std::string value(line.substr(name.size() + 1));
        // Continuation lines.
        while (pos < block.size() && (block[pos] == ' ' || block[pos] == '\t')) {
            nl = block.find('\n', pos);
            if (nl == std::string_view::npos)
                nl = block.size();
            value += block.substr(pos, nl - pos);
            pos = nl + 1;
        }
        return Trim(value);
    }
    return {};
}

/// Where the body of a mail file (from `start` to `size`) is cut after kMaxBoundaryLines boundary lines: the
/// offset of the line break before the first boundary line past the bound, else `size`. The file is read in chunks; of a line longer
/// than a chunk only its start is looked at (no boundary line is that long).
std::uint64_t BoundaryCutInFile(CBinaryFile& file, std::uint64_t start, std::uint64_t size, std::string_view contentType)
{
    CBoundaryLineCounter counter(contentType);
    if (!counter.HasBoundaries())
        return size;
    constexpr std::size_t kScanChunk = 1u << 20;
    std::vector<char> chunk(kScanChunk);
    std::string line;          // the start of a line that runs on into the next chunk
    std::uint64_t lineStart = start;
    bool lineCut = false;      // `line` holds only the start of a longer line
    for (std::uint64_t offset = start; offset < size;) {
        const std::size_t n = file.ReadAt(offset, chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - offset)));
        if (n == 0)
            break;
        std::string_view data(chunk.data(), n);
        std::size_t pos = 0;
        while (pos < data.size()) {
            const std::size_t nl = data.find('\n', pos);
            const std::size_t stop = nl == std::string_view::npos ? data.size() : nl + 1;
            std::string_view piece = data.substr(pos, stop - pos);
            if (nl == std::string_view::npos) {
                if (!lineCut && line.size() + piece.size() <= kScanChunk)
                    line.append(piece);
                else
                    lineCut = true;
                break;
            }
            std::string_view whole = piece;
            if (!line.empty() || lineCut) {
                if (!lineCut)
                    line.append(piece);
                whole = line;
            }
            if (counter.Feed(whole) && counter.Count() > kMaxBoundaryLines) {
                // The line break before a boundary line belongs to the boundary, not to the part it ends.
                char before[2] = {};
                if (lineStart >= start + 2 && file.ReadAt(lineStart - 2, before, 2) == 2 && before[0] == '\r' &&
                    before[1] == '\n')
                    return lineStart - 2;
                return lineStart > start && file.ReadAt(lineStart - 1, before, 1) == 1 && before[0] == '\n'
                           ? lineStart - 1
                           : lineStart;
            }
            line.clear();
            lineCut = false;
            lineStart = offset + stop;
            pos = stop;
        }
        offset += n;
    }
    return size;
}

/// The header block as GMime gets it: ended by a blank line even where the mail has none.
std::string WithBlankLine(std::string_view headerBlock, const HeaderEnd& end)
{
    std::string block(headerBlock);
    if (!end.blankLine)
        block += headerBlock.ends_with("\r\n") ? "\r\n" : "\n";
    return block;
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
    if (size <= kInMemoryLimit) {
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
    if (stream && headerEnd != std::string::npos && !end.blankLine) {
        // The header block without its blank line: GMime reads it with one, then the body from where it ends.
        const std::string block = WithBlankLine(headerBlock, end);
        body.Reset(g_mime_stream_cat_new());
        CGObjectPtr<GMimeStream> fields(g_mime_stream_mem_new_with_buffer(block.data(), block.size()));
        CGObjectPtr<GMimeStream> rest(g_mime_stream_substream(stream.Get(), static_cast<gint64>(bodyStart), parsedEnd));
        g_mime_stream_cat_add_source(GMIME_STREAM_CAT(body.Get()), fields.Get());
        g_mime_stream_cat_add_source(GMIME_STREAM_CAT(body.Get()), rest.Get());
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
