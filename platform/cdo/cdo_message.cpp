/*
 * Parses a mail held in a loaded stream into a header block and a GMime message, then answers
 * field, date, body and attachment queries from that parse. OpenObject reads the top-level fields
 * itself, trims the body to a bounded number of boundary lines, and gives GMime a rebuilt mail
 * made of the MIME structure fields plus that body; ClassifyParts then records the two bodies and
 * the attachment references. Every getter goes through Get, which throws until an open succeeds,
 * except the two dates, which give empty instead.
 */
#include "cdo/cdo_message.h"

#include "cdo/ado_stream.h"
#include "cdo/ado_stream_content.h"
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_part_ref.h"
#include "cdo/charset_text.h"
#include "cdo/gmime_library.h"
#include "cdo/header_block.h"
#include "cdo/header_text.h"
#include "cdo/local_time.h"
#include "cdo/mail_date.h"
#include "cdo/mime_body_classifier.h"
#include "cdo/part_header_end.h"
#include "cdo/part_line_limit.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vt {

// The result of one successful OpenObject; the body pointers and attachment references point into
// `message`.
struct CCdoMessage::Parsed {
    CHeaderBlock header;                // the top-level fields, read here rather than by GMime
    CGObjectPtr<GMimeMessage> message;  // the MIME structure
    // No reference is taken, so these stay valid only while `message` is held.
    GMimeObject* textBody = nullptr;   // borrowed from the message
    GMimeObject* htmlBody = nullptr;
    std::vector<std::shared_ptr<const CCdoBodyPart::Ref>> attachments;
    bool partial = false;               // parts past the limit were not read
};

namespace {

/// Header values are read up to this many bytes.
constexpr std::size_t kMaxHeaderValue = 4 << 20;
/// Top-level structure fields longer than this are not handed to GMime.
constexpr std::size_t kMaxStructureField = 64 << 10;

/// Takes the two bodies and the attachments from the shared classification; the inline resources of a related
/// body are neither.
void ClassifyParts(CCdoMessage::Parsed& parsed)
{
    ClassifyMimeParts(g_mime_message_get_mime_part(parsed.message.Get()), [&](GMimeObject* object, MimePartRole role) {
        switch (role) {
        case MimePartRole::kTextBody: parsed.textBody = object; return;
        case MimePartRole::kHtmlBody: parsed.htmlBody = object; return;
        case MimePartRole::kInlineResource: return;
        case MimePartRole::kAttachment:
        case MimePartRole::kAttachedMail:
        case MimePartRole::kKeptWhole: break;
        }
        // Each attachment takes its own GObject reference, so a CCdoBodyParts handed out keeps its
        // parts alive even after this message is reopened or destroyed.
        auto ref = std::make_shared<CCdoBodyPart::Ref>();
        ref->object = CGObjectPtr<GMimeObject>::Ref(object);
        parsed.attachments.push_back(std::move(ref));
    });
}

std::string_view RawValue(const CHeaderBlock& header, std::string_view name)
{
    const std::string* raw = header.Find(name);
    if (!raw)
        return {};
    std::string_view value(*raw);
    // kMaxHeaderValue is 4 MiB; longer raw values are cut there rather than rejected.
    if (value.size() > kMaxHeaderValue)
        value = value.substr(0, kMaxHeaderValue);   // no real field comes near; keeps memory and time small
    return value;
}

std::wstring HeaderText(const CHeaderBlock& header, const char* name)
{
    const std::string_view value = RawValue(header, name);
    return value.empty() ? std::wstring() : DecodeHeaderText(value);
}

std::optional<double> DateOf(std::string_view text)
{
    // Three steps, any of which may fail to empty: the mail date text to Unix seconds, those
    // seconds to local calendar time, and that time to an automation date.
    std::optional<std::int64_t> instant = ParseMailDate(text);
    if (!instant)
        return std::nullopt;
    std::optional<CivilTime> local = UnixToLocal(*instant);
    if (!local)
        return std::nullopt;
    return ToAutomationDate(*local);
}

std::wstring BodyText(GMimeObject* object)
{
    if (!object || !GMIME_IS_PART(object))
        return {};
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (!content)
        return {};
    // GMime writes the part's content, decoded from its transfer encoding, into a fresh memory
    // stream, and the charset conversion works on those bytes. A part without a charset parameter
    // passes an empty name, so CharsetToWide picks UTF-8 or Latin-1 by the bytes.
    CGObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, memory.Get()) < 0)
        throw CCdoError("the body cannot be decoded");
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.Get()));
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    std::string_view view(reinterpret_cast<const char*>(bytes->data), bytes->len);
    return CharsetToWide(view, charset ? charset : "");
}

/// The MIME fields that GMime needs for the structure ("Content-*", "MIME-Version"), reasonably short ones only.
bool IsStructureField(const CHeaderBlock::Field& field)
{
    std::string_view name = field.name;
    // The length test rejects a bare "Content-"; "content-type" and "MIME-Version" pass,
    // "X-Content-Foo" does not.
    return field.value.size() <= kMaxStructureField
           && ((name.size() > 8 && EqualsNoCase(name.substr(0, 8), "Content-")) || EqualsNoCase(name, "MIME-Version"));
}

}  // namespace

CCdoMessage::CCdoMessage() { EnsureGMimeInitialised(); }

CCdoMessage::~CCdoMessage() = default;

void CCdoMessage::OpenObject(const CAdoStream& stream, std::wstring_view interfaceName)
{
    // Dropped before any check, so a failing open leaves no message and later getters throw.
    m_parsed.reset();
    if (interfaceName != L"_Stream")
        throw CCdoError("the message opens only from a stream");
    const CAdoStream::Content* content = stream.GetContent();
    if (!content || !content->stream)
        throw CCdoError("the stream holds no loaded file");
    // The view borrows the stream's bytes and only reads them; GMime gets the rebuilt copy made
    // below.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(content->stream.Get()));
    std::string_view mail(reinterpret_cast<const char*>(bytes->data), bytes->len);
    auto parsed = std::make_unique<Parsed>();
    if (!parsed->header.Parse(mail))
        throw CCdoError("the stream holds no mail");

    // GMime reads only the structure: the MIME fields and the body. The other fields are read from the header
    // block above, which keeps hostile subjects or address lists away from GMime's decoders.
    std::string_view body = mail.substr(std::min(parsed->header.BodyOffset(), mail.size()));
    const std::string* contentType = parsed->header.Find("Content-Type");
    // Anything past the bound of boundary lines is dropped, and `partial` records that something
    // was.
    const std::size_t cut = CutAfterBoundaryLines(body, contentType ? *contentType : std::string(), kMaxBoundaryLines);
    parsed->partial = cut < body.size();
    body = body.substr(0, cut);
    std::string endedBody;
    // The rewritten body is used only when EndPartHeaders returns true; otherwise the cut body
    // stays as it is.
    if (EndPartHeaders(body, contentType ? *contentType : std::string(), endedBody))
        body = endedBody;
    std::string structure;
    // Fields such as Subject or From never reach GMime; they are answered from the header block.
    for (const CHeaderBlock::Field& field : parsed->header.Fields())
        if (IsStructureField(field)) {
            structure += field.name;
            structure += ':';
            structure += field.value;
            structure += "\r\n";
        }
    // Without any structure field GMime still gets a header, and the blank line appended next
    // separates it from the body.
    if (structure.empty())
        structure = "MIME-Version: 1.0\r\n";
    structure += "\r\n";
    GByteArray* copy = g_byte_array_sized_new(static_cast<guint>(structure.size() + body.size()));
    g_byte_array_append(copy, reinterpret_cast<const guint8*>(structure.data()), static_cast<guint>(structure.size()));
    g_byte_array_append(copy, reinterpret_cast<const guint8*>(body.data()), static_cast<guint>(body.size()));
    CGObjectPtr<GMimeStream> source(g_mime_stream_mem_new_with_byte_array(copy));
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(source.Get()));
    // GMIME_FORMAT_MESSAGE parses one message rather than an mbox of several.
    g_mime_parser_set_format(parser.Get(), GMIME_FORMAT_MESSAGE);
    CGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.Get(), nullptr));
    if (!message)
        throw CCdoError("the stream holds no mail");
    parsed->message = std::move(message);
    ClassifyParts(*parsed);
    // Set only after every step above has succeeded.
    m_parsed = std::move(parsed);
}

const CCdoMessage::Parsed& CCdoMessage::Get() const
{
    if (!m_parsed)
        throw CCdoError("no message is open");
    return *m_parsed;
}

// Each text getter decodes the first field of that name; an absent or empty field gives empty text
// without decoding.
std::wstring CCdoMessage::Subject() const { return HeaderText(Get().header, "Subject"); }
std::wstring CCdoMessage::To() const { return HeaderText(Get().header, "To"); }
std::wstring CCdoMessage::From() const { return HeaderText(Get().header, "From"); }
std::wstring CCdoMessage::CC() const { return HeaderText(Get().header, "Cc"); }
std::wstring CCdoMessage::BCC() const { return HeaderText(Get().header, "Bcc"); }
std::string CCdoMessage::RawField(std::string_view name) const { return std::string(RawValue(Get().header, name)); }
std::wstring CCdoMessage::TextBody() const { return BodyText(Get().textBody); }
std::wstring CCdoMessage::HTMLBody() const { return BodyText(Get().htmlBody); }

// Checks m_parsed directly instead of calling Get, so before OpenObject this gives empty rather
// than throwing. Find returns the first Received field, the topmost; for "from a by b; <date>" the
// text after the last ";" is parsed.
std::optional<double> CCdoMessage::ReceivedTime() const
{
    if (!m_parsed)
        return std::nullopt;
    const std::string* received = m_parsed->header.Find("Received");
    if (!received)
        return std::nullopt;
    std::size_t semicolon = received->rfind(';');
    if (semicolon == std::string::npos)
        return std::nullopt;
    return DateOf(std::string_view(*received).substr(semicolon + 1));
}

std::optional<double> CCdoMessage::SentOn() const
{
    if (!m_parsed)
        return std::nullopt;
    const std::string* date = m_parsed->header.Find("Date");
    if (!date)
        return std::nullopt;
    return DateOf(*date);
}

bool CCdoMessage::IsPartial() const { return Get().partial; }

// Borrowed from the parsed message; no reference is taken.
GMimeObject* CCdoMessage::MimeRoot() const { return g_mime_message_get_mime_part(Get().message.Get()); }

// Each call copies the references, so DeleteAll on the result leaves later calls unchanged.
CCdoBodyParts CCdoMessage::Attachments() const { return CCdoBodyParts(Get().attachments); }

}  // namespace vt
