#include "cdo/cdo_message.h"

#include "cdo/ado_stream.h"
#include "cdo/ado_stream_content.h"
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_part_ref.h"
#include "cdo/charset_text.h"
#include "cdo/gmime_library.h"
#include "cdo/header_text.h"
#include "cdo/local_time.h"
#include "cdo/mail_date.h"

#include <gmime/gmime.h>

#include <cstring>
#include <utility>
#include <vector>

namespace vt {

struct CCdoMessage::Parsed {
    CGObjectPtr<GMimeMessage> message;
    GMimeObject* textBody = nullptr;   // borrowed from the message
    GMimeObject* htmlBody = nullptr;
    std::vector<std::shared_ptr<const CCdoBodyPart::Ref>> attachments;
};

namespace {

/// Header values are read up to this many bytes.
constexpr std::size_t kMaxHeaderValue = 4 << 20;
/// At most this many part delimiter lines are parsed; the parts after them are not looked at.
constexpr std::size_t kMaxPartLines = 10000;

bool IsAttachmentDisposition(GMimeObject* object)
{
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

bool HasFileName(GMimeObject* object)
{
    return g_mime_object_get_content_disposition_parameter(object, "filename")
           || g_mime_object_get_content_type_parameter(object, "name");
}

/// Sorts the leaves of the message into the two bodies and the attachments, without recursion (any depth).
void ClassifyParts(CCdoMessage::Parsed& parsed)
{
    GMimeObject* root = g_mime_message_get_mime_part(parsed.message.Get());
    if (!root)
        return;
    struct Item {
        GMimeObject* object;
        bool inRelated;
    };
    std::vector<Item> pending{{root, false}};
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        GMimeObject* object = item.object;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            GMimeContentType* type = g_mime_object_get_content_type(object);
            bool related = item.inRelated || (type && g_mime_content_type_is_type(type, "multipart", "related"));
            int count = g_mime_multipart_get_count(multipart);
            for (int i = count - 1; i >= 0; --i) {
                GMimeObject* child = g_mime_multipart_get_part(multipart, i);
                if (child)
                    pending.push_back({child, related});
            }
            continue;
        }
        bool attachment = IsAttachmentDisposition(object);
        if (!attachment && GMIME_IS_PART(object) && !GMIME_IS_MESSAGE_PART(object)) {
            GMimeContentType* type = g_mime_object_get_content_type(object);
            bool named = HasFileName(object);
            if (type && g_mime_content_type_is_type(type, "text", "plain") && !named) {
                if (!parsed.textBody)
                    parsed.textBody = object;
                continue;
            }
            if (type && g_mime_content_type_is_type(type, "text", "html") && !named) {
                if (!parsed.htmlBody)
                    parsed.htmlBody = object;
                continue;
            }
            if (type && g_mime_content_type_is_type(type, "text", "*") && !named)
                continue;   // a further inline text part belongs to the body
            if (item.inRelated && !named)
                continue;   // an inline resource of a related body
        }
        auto ref = std::make_shared<CCdoBodyPart::Ref>();
        ref->object = CGObjectPtr<GMimeObject>::Ref(object);
        parsed.attachments.push_back(std::move(ref));
    }
}

/// The raw value of the first header `name` of the message, or null.
const char* RawHeader(GMimeMessage* message, const char* name)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    if (!list)
        return nullptr;
    GMimeHeader* header = g_mime_header_list_get_header(list, name);
    return header ? g_mime_header_get_raw_value(header) : nullptr;
}

std::wstring HeaderText(GMimeMessage* message, const char* name)
{
    const char* raw = RawHeader(message, name);
    if (!raw)
        return {};
    std::string_view value(raw);
    if (value.size() > kMaxHeaderValue)
        value = value.substr(0, kMaxHeaderValue);   // no real field comes near; keeps memory and time small
    return DecodeHeaderText(value);
}

std::optional<double> DateOf(const char* text)
{
    if (!text)
        return std::nullopt;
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
    CGObjectPtr<GMimeStream> memory(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, memory.Get()) < 0)
        throw CCdoError("the body cannot be decoded");
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.Get()));
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    std::string_view view(reinterpret_cast<const char*>(bytes->data), bytes->len);
    return CharsetToWide(view, charset ? charset : "");
}

/// Where the mail's header starts: a leading mbox "From " separator line is not part of it.
gint64 HeaderStart(GMimeStream* stream)
{
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!bytes || bytes->len < 5 || std::memcmp(bytes->data, "From ", 5) != 0)
        return 0;
    const void* lineFeed = std::memchr(bytes->data, '\n', bytes->len);
    if (!lineFeed)
        return 0;
    return static_cast<const guint8*>(lineFeed) - bytes->data + 1;
}

/// Where parsing stops: the end, or the start of the line after kMaxPartLines lines that begin with "--".
gint64 ParseEnd(GMimeStream* stream, gint64 start)
{
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    const char* data = reinterpret_cast<const char*>(bytes->data);
    std::string_view rest(data + start, bytes->len - static_cast<guint>(start));
    std::size_t lines = 0;
    std::size_t pos = 0;
    while ((pos = rest.find("\n--", pos)) != std::string_view::npos) {
        if (++lines > kMaxPartLines)
            return start + static_cast<gint64>(pos) + 1;
        pos += 3;
    }
    return static_cast<gint64>(bytes->len);
}

}  // namespace

CCdoMessage::CCdoMessage() { EnsureGMimeInitialised(); }

CCdoMessage::~CCdoMessage() = default;

void CCdoMessage::OpenObject(const CAdoStream& stream, std::wstring_view interfaceName)
{
    m_parsed.reset();
    if (interfaceName != L"_Stream")
        throw CCdoError("the message opens only from a stream");
    const CAdoStream::Content* content = stream.GetContent();
    if (!content || !content->stream)
        throw CCdoError("the stream holds no loaded file");
    GMimeStream* source = content->stream.Get();
    gint64 start = HeaderStart(source);
    gint64 end = ParseEnd(source, start);
    if (end <= start)
        throw CCdoError("the stream is empty");
    CGObjectPtr<GMimeStream> mail(g_mime_stream_substream(source, start, end));
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(mail.Get()));
    g_mime_parser_set_format(parser.Get(), GMIME_FORMAT_MESSAGE);
    CGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.Get(), nullptr));
    if (!message)
        throw CCdoError("the stream holds no mail");
    auto parsed = std::make_unique<Parsed>();
    parsed->message = std::move(message);
    ClassifyParts(*parsed);
    m_parsed = std::move(parsed);
}

const CCdoMessage::Parsed& CCdoMessage::Get() const
{
    if (!m_parsed)
        throw CCdoError("no message is open");
    return *m_parsed;
}

std::wstring CCdoMessage::Subject() const { return HeaderText(Get().message.Get(), "Subject"); }
std::wstring CCdoMessage::To() const { return HeaderText(Get().message.Get(), "To"); }
std::wstring CCdoMessage::From() const { return HeaderText(Get().message.Get(), "From"); }
std::wstring CCdoMessage::CC() const { return HeaderText(Get().message.Get(), "Cc"); }
std::wstring CCdoMessage::BCC() const { return HeaderText(Get().message.Get(), "Bcc"); }
std::wstring CCdoMessage::TextBody() const { return BodyText(Get().textBody); }
std::wstring CCdoMessage::HTMLBody() const { return BodyText(Get().htmlBody); }

std::optional<double> CCdoMessage::ReceivedTime() const
{
    if (!m_parsed)
        return std::nullopt;
    const char* received = RawHeader(m_parsed->message.Get(), "Received");
    if (!received)
        return std::nullopt;
    const char* semicolon = std::strrchr(received, ';');
    if (!semicolon)
        return std::nullopt;
    return DateOf(semicolon + 1);
}

std::optional<double> CCdoMessage::SentOn() const
{
    if (!m_parsed)
        return std::nullopt;
    return DateOf(RawHeader(m_parsed->message.Get(), "Date"));
}

CCdoBodyParts CCdoMessage::Attachments() const { return CCdoBodyParts(Get().attachments); }

}  // namespace vt
