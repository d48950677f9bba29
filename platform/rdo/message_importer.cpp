/*
 * Turns a parsed GMime message into a store item. ImportMessage first sets the properties for
 * subject, senders, recipients, dates, threading, importance, read state and transport headers. It
 * then hands the MIME tree to AddParts, where ClassifyMimeParts gives each part a role and sends
 * it to TakeAsBody, AddPartAttachment, AddEmbedded or AddRawAttachment. One Bodies value, shared
 * along that walk, keeps the first plain and HTML bodies and numbers unnamed attachments.
 * ImportMessage writes the bodies and the code page only after the walk. Embedded mails run
 * through ImportMessage again at a greater depth, and the unparsed tail is attached only at the
 * top.
 */
#include "rdo/message_importer.h"

#include "cdo/gobject_ptr.h"
#include "cdo/mime_body_classifier.h"
#include "os/text_convert.h"
#include "rdo/attachment_names.h"
#include "rdo/code_pages.h"
#include "rdo/entry_ids.h"
#include "rdo/gmime_helpers.h"
#include "rdo/mail_addresses.h"
#include "rdo/mapi_tags.h"
#include "rdo/mime_content.h"
#include "rdo/unconverted_text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace vt::rdo {
namespace {

using pst::AttachmentData;
using pst::MessageData;
using pst::PropertyBag;
using pst::RecipientData;

// Room for the properties the import sets, so that the bags grow once.
constexpr std::size_t kMessageProps = 40;
constexpr std::size_t kRecipientProps = 9;
constexpr std::size_t kAttachmentProps = 12;
/// Attachments and text bodies that decode to more bytes than this are not held in memory when their mail is
/// parsed from its file.
constexpr std::uint64_t kAttachmentLeftInFile = 1u << 20;

// Each mailbox becomes one recipient of `type`, with its address as both email and SMTP address
// and the display name falling back to the address when the name is empty.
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

}  // namespace

// The counter rises before each name, so unnamed parts of one Bodies get consecutive numbers in
// the order they are met.
std::u16string CMessageImporter::NextAttachmentName(Bodies& bodies)
{
    return NumberedAttachmentName(++bodies.attachmentCounter);
}

// Claims a part as the plain or HTML body. It returns false, so that the caller attaches the part
// instead, when the part has no content type, is not a leaf part, or that kind of body is already
// taken. Any type other than text/plain is handled as HTML.
bool CMessageImporter::TakeAsBody(GMimeObject* obj, Bodies& bodies)
{
    GMimeContentType* ct = g_mime_object_get_content_type(obj);
    if (!ct)
        return false;
    const bool plain = g_mime_content_type_is_type(ct, "text", "plain");
    if (!GMIME_IS_PART(obj) || (plain ? bodies.havePlain : bodies.haveHtml))
        return false;
    const char* charsetC = g_mime_object_get_content_type_parameter(obj, "charset");
    const std::string charset = charsetC ? TrimWhiteSpace(charsetC) : std::string();
    // A code page of 0 means the charset is absent or unknown; the plain body then defaults to
    // UTF-8.
    const std::int32_t cp = CodePageOfCharset(charset);
    if (plain) {
        bodies.havePlain = true;
        bodies.plainCodePage = cp ? cp : kCodePageUtf8;
        // A big body of a mail parsed from its file stays there and is decoded again whenever it is written.
        const bool named = GMIME_IS_TEXT_PART(obj) && !charset.empty();
        // The charset is passed on only for a text part that names one. When content comes back,
        // the body stays in the file and the decoding below is skipped.
        bodies.plainContent = TextLeftInFile(GMIME_PART(obj), named ? charsetC : nullptr, kAttachmentLeftInFile);
        if (bodies.plainContent)
            return true;
        if (named)
            DecodeTextBody(charsetC, GMIME_PART(obj), bodies.plain);
        else
            bodies.plain = Utf8OrLatin1ToUtf16(DecodePartContent(GMIME_PART(obj)));
        return true;
    }
    bodies.haveHtml = true;
    // A big HTML body of a mail parsed from its file whose bytes are stored as they are stays there too.
    if (cp != 0 || charset.empty()) {
        // Leaving HTML in the file is tried only when its bytes can be stored unchanged: a known
        // code page or no charset at all. An unknown charset needs conversion to UTF-8 further
        // down.
        bodies.htmlContent = ContentLeftInFile(GMIME_PART(obj), kAttachmentLeftInFile);
        if (bodies.htmlContent) {
            // Without a charset, the code page is judged from the content: UTF-8 when it reads as
            // UTF-8, else Latin-1.
            bodies.htmlCodePage = cp != 0 ? cp : IsUtf8Content(*bodies.htmlContent) ? kCodePageUtf8 : kCodePageLatin1;
            return true;
        }
    }
    std::string bytes = DecodePartContent(GMIME_PART(obj));
    if (cp != 0) {
        bodies.html = std::move(bytes);
        bodies.htmlCodePage = cp;
    } else if (charset.empty()) {
        // No charset given: keep the bytes as they are and say what they look like.
        bodies.htmlCodePage = IsValidUtf8(bytes) ? kCodePageUtf8 : kCodePageLatin1;
        bodies.html = std::move(bytes);
    } else {
        // A charset we have no code page for: store the text as UTF-8.
        CGText text(GMIME_IS_TEXT_PART(obj) ? g_mime_text_part_get_text(GMIME_TEXT_PART(obj)) : nullptr);
        // GMime's text-part conversion gives UTF-8; when the part is no text part or the
        // conversion yields nothing, the decoded bytes are kept instead, with the code page set to
        // UTF-8 either way.
        bodies.html = text ? std::string(text.Get()) : std::move(bytes);
        bodies.htmlCodePage = kCodePageUtf8;
    }
    return true;
}

// Adds a leaf part as a by-value attachment; `hidden` marks an inline resource of the HTML body.
void CMessageImporter::AddPartAttachment(GMimePart* part, MessageData& msg, Bodies& bodies, bool hidden)
{
    GMimeObject* obj = GMIME_OBJECT(part);
    AttachmentData att;
    att.props.All().reserve(kAttachmentProps);
    const std::string mime = MimeTypeOf(obj);
    std::u16string name = CStrToU16(g_mime_part_get_filename(part));
    // An unnamed part gets a numbered name plus an extension chosen from its MIME type.
    if (name.empty()) {
        name = NextAttachmentName(bodies) + DefaultExtension(mime);
    }
    // A big attachment of a mail parsed from its file stays there and is read again whenever it is written; a
    // part the HTML body may show (inline, or named by a content id or location) is held, for the HTML export.
    if (!hidden && !g_mime_part_get_content_id(part) && !g_mime_part_get_content_location(part))
        att.content = ContentLeftInFile(part, kAttachmentLeftInFile);
    // When the content was not left in the file, the decoded bytes are held in memory.
    if (!att.content)
        att.data = DecodePartContent(part);
    att.props.SetInt32(tag::kAttachMethod, tag::kAttachByValue);
    SetFileNameProps(att.props, name);
    att.props.SetString(tag::kAttachMimeTag, Utf8ToUtf16(mime));
    if (const char* cid = g_mime_part_get_content_id(part))
        att.props.SetString(tag::kAttachContentId, Utf8ToUtf16(cid));
    if (const char* loc = g_mime_part_get_content_location(part))
        att.props.SetString(tag::kAttachContentLocation, Utf8ToUtf16(loc));
    // The size is clamped to the largest positive 32-bit value, so a part over 2 GiB reports
    // 0x7FFFFFFF rather than wrapping.
    att.props.SetInt32(tag::kAttachSize, static_cast<std::int32_t>(std::min<std::uint64_t>(att.DataSize(), 0x7FFFFFFF)));
    att.props.SetInt32(tag::kRenderingPosition, -1);
    if (hidden)
        att.props.SetBool(tag::kAttachmentHidden, true);
    msg.attachments.push_back(std::move(att));
}

void CMessageImporter::AddRawAttachment(GMimeObject* obj, MessageData& msg, Bodies& bodies)
{
    // Stores the object whole, headers included, as a message/rfc822 attachment.
    AddRawBytes(SerializeObject(obj), msg, bodies);
}

// Serves parts kept whole, mails nested too deep, and the top-level unparsed tail; the bytes are
// always held in memory under a numbered .eml name.
void CMessageImporter::AddRawBytes(std::string bytes, MessageData& msg, Bodies& bodies)
{
    AttachmentData att;
    att.props.All().reserve(kAttachmentProps);
    att.data = std::move(bytes);
    const std::u16string name = NextAttachmentName(bodies) + u".eml";
    att.props.SetInt32(tag::kAttachMethod, tag::kAttachByValue);
    SetFileNameProps(att.props, name);
    att.props.SetString(tag::kAttachMimeTag, u"message/rfc822");
    att.props.SetInt32(tag::kAttachSize, static_cast<std::int32_t>(std::min<std::uint64_t>(att.DataSize(), 0x7FFFFFFF)));
    att.props.SetInt32(tag::kRenderingPosition, -1);
    msg.attachments.push_back(std::move(att));
}

void CMessageImporter::AddEmbedded(GMimeMessagePart* mp, MessageData& msg, Bodies& bodies, int embeddedDepth)
{
    GMimeMessage* inner = g_mime_message_part_get_message(mp);
    // A message part with no message, or one past the depth limit, is kept as raw bytes; e.g. with
    // maxEmbeddedDepth 8, a mail at depth 8 attaches its inner mail raw, since 9 exceeds 8.
    if (!inner || embeddedDepth + 1 > m_limits.maxEmbeddedDepth) {
        AddRawAttachment(GMIME_OBJECT(mp), msg, bodies);
        return;
    }
    auto embedded = std::make_shared<MessageData>();
    // The inner mail gets no raw header text, so its transport headers come from GMime's own
    // rendering of its headers.
    ImportMessage(inner, *embedded, embeddedDepth + 1, nullptr);
    AttachmentData att;
    att.props.All().reserve(kAttachmentProps);
    att.props.SetInt32(tag::kAttachMethod, tag::kAttachEmbeddedMessage);
    std::u16string display;
    // The embedded item's subject, when it is held as a string, becomes the display name.
    if (const pst::Property* subj = embedded->props.Find(tag::kSubject))
        if (const auto* s = std::get_if<std::u16string>(&subj->value))
            display = *s;
    // The name is taken from the disposition's filename parameter, then the content type's name
    // parameter, and encoded words in it are decoded.
    const char* fileName = g_mime_object_get_content_disposition_parameter(GMIME_OBJECT(mp), "filename");
    if (!fileName)
        fileName = g_mime_object_get_content_type_parameter(GMIME_OBJECT(mp), "name");
    if (fileName) {
        CGText decoded(g_mime_utils_header_decode_text(nullptr, fileName));
        SetFileNameProps(att.props, CStrToU16(decoded ? decoded.Get() : fileName));
        if (!display.empty())
            att.props.SetString(tag::kDisplayName, display);
    } else {
        // With neither a file name nor a subject, the display name is the fixed text "Attached
        // message".
        att.props.SetString(tag::kDisplayName, display.empty() ? std::u16string(u"Attached message") : display);
    }
    att.props.SetString(tag::kAttachMimeTag, u"message/rfc822");
    att.props.SetInt32(tag::kRenderingPosition, -1);
    att.embedded = std::move(embedded);
    msg.attachments.push_back(std::move(att));
}

void CMessageImporter::AddParts(GMimeObject* root, MessageData& msg, Bodies& bodies, int embeddedDepth)
{
    // ClassifyMimeParts walks the tree down to maxMimeDepth and calls back once for each part with
    // its role.
    ClassifyMimeParts(
        root,
        [&](GMimeObject* obj, MimePartRole role) {
            switch (role) {
            case MimePartRole::kTextBody:
            case MimePartRole::kHtmlBody:
                // A body part that TakeAsBody declines, such as a second text/plain part, falls
                // through and is attached like any other part.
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
            // Reached for attachments, inline resources and declined bodies; only inline resources
            // are marked hidden.
            AddPartAttachment(GMIME_PART(obj), msg, bodies, role == MimePartRole::kInlineResource);
        },
        m_limits.maxMimeDepth);
}

// Sets properties into out.props and appends recipients and attachments without clearing `out`
// first. `rawHeaders`, when given, is the mail's original header text and becomes the transport
// headers.
void CMessageImporter::ImportMessage(GMimeMessage* message, MessageData& out, int embeddedDepth,
                             const std::string_view* rawHeaders)
{
    GMimeObject* obj = GMIME_OBJECT(message);
    PropertyBag& p = out.props;
    p.All().reserve(kMessageProps);
    p.SetString(tag::kMessageClass, u"IPM.Note");

    // Subject
    const std::u16string subject = CStrToU16(g_mime_message_get_subject(message));
    // E.g. "RE: Lunch" gives the prefix "RE: " and "Lunch" as the normalized subject and
    // conversation topic.
    const std::u16string prefix = SubjectPrefixOf(subject);
    p.SetString(tag::kSubject, subject);
    p.SetString(tag::kSubjectPrefix, prefix);
    p.SetString(tag::kNormalizedSubject, subject.substr(prefix.size()));
    p.SetString(tag::kConversationTopic, subject.substr(prefix.size()));

    // Sender and sent-representing: From is the author; Sender, when present, the one who sent it.
    std::vector<Mailbox> from, sender, to, cc, bcc;
    // GMime drops mailboxes with an empty address, so each empty side is read again from its raw
    // header for the name alone.
    CollectMailboxes(g_mime_message_get_from(message), from);
    CollectMailboxes(g_mime_message_get_sender(message), sender);
    if (from.empty())
        from = NameWithEmptyAddress(HeaderValue(obj, "From"));
    if (sender.empty())
        sender = NameWithEmptyAddress(HeaderValue(obj, "Sender"));
    // Each side falls back to the other, so both are set whenever either one is.
    if (sender.empty())
        sender = from;
    if (from.empty())
        from = sender;
    if (!from.empty()) {
        // Only the first mailbox of From and of Sender is recorded.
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
    // Reply-To sets names and a flat entry list but adds no recipients.
    CollectMailboxes(g_mime_message_get_reply_to(message), replyTo);
    if (!replyTo.empty()) {
        p.SetString(tag::kReplyRecipientNames, JoinDisplayNames(replyTo));
        p.SetBinary(tag::kReplyRecipientEntries, FlatEntryList(replyTo));
    }

    // Recipients
    CollectMailboxes(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO), to);
    // Recipients are added To, then Cc, then Bcc, each in header order; the reserve makes room for
    // all three at once.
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
    const std::optional<std::int64_t> sent = FileTimeOfDateText(HeaderValue(obj, "Date"));
    // Only the first Received field is read, and its date follows its last semicolon; e.g. "from a
    // by b; <date>" yields the trimmed text after ";".
    std::optional<std::int64_t> received;
    const std::string receivedHeader = HeaderValue(obj, "Received");
    if (const std::size_t semi = receivedHeader.rfind(';'); semi != std::string::npos)
        received = FileTimeOfDateText(TrimWhiteSpace(std::string_view(receivedHeader).substr(semi + 1)));
    if (sent)
        p.SetTime(tag::kClientSubmitTime, *sent);
    // Delivery time prefers the Received date and falls back to Date; with neither, no time is
    // set.
    if (received || sent)
        p.SetTime(tag::kMessageDeliveryTime, received ? *received : *sent);

    // Identity and threading
    if (std::string id = HeaderValue(obj, "Message-ID"); !id.empty())
        p.SetString(tag::kInternetMessageId, Utf8ToUtf16(id));
    if (std::string v = HeaderValue(obj, "In-Reply-To"); !v.empty())
        p.SetString(tag::kInReplyToId, Utf8ToUtf16(v));
    if (std::string v = HeaderValue(obj, "References"); !v.empty())
        p.SetString(tag::kInternetReferences, Utf8ToUtf16(v));

    // Importance
    std::int32_t importance = 1;
    // Importance starts at 1. High, or an X-Priority starting with 1 or 2, makes it 2; low, or 4
    // or 5, makes it 0. The raising test runs first, so it wins when both match.
    const std::string imp = LowerAscii(HeaderValue(obj, "Importance"));
    const std::string xprio = HeaderValue(obj, "X-Priority");
    if (imp == "high" || xprio.starts_with("1") || xprio.starts_with("2"))
        importance = 2;
    else if (imp == "low" || xprio.starts_with("4") || xprio.starts_with("5"))
        importance = 0;
    p.SetInt32(tag::kImportance, importance);
    // Priority sits one below importance: 2 gives 1, 1 gives 0, 0 gives -1.
    p.SetInt32(tag::kPriority, importance - 1);

    // Read state as mail programs record it in the mailbox.
    bool read = HeaderValue(obj, "Status").find('R') != std::string::npos;
    // A Status containing R marks the item read. X-Mozilla-Status is read as hex and its lowest
    // bit also means read; e.g. "0001" counts as read, while "0000" or unparsable text adds
    // nothing.
    if (const std::string moz = HeaderValue(obj, "X-Mozilla-Status"); !moz.empty())
        read = read || (std::strtol(moz.c_str(), nullptr, 16) & 1) != 0;

    // Transport headers
    if (rawHeaders) {
        // The original header text is preferred; embedded mails have none and use GMime's
        // rendering of their headers.
        p.SetString(tag::kTransportMessageHeaders, Utf8OrLatin1ToUtf16(*rawHeaders));
    } else {
        CGText headers(g_mime_object_get_headers(obj, nullptr));
        if (headers)
            p.SetString(tag::kTransportMessageHeaders, Utf8OrLatin1ToUtf16(headers.Get()));
    }

    // Bodies and attachments
    Bodies bodies;
    // The walk fills `bodies`, which the steps below read once it has finished.
    AddParts(g_mime_message_get_mime_part(message), out, bodies, embeddedDepth);
    // The tail of a mail cut at its bound on boundary lines is moved out into one raw .eml
    // attachment, and only at the top level.
    if (embeddedDepth == 0 && !m_tail.empty())
        AddRawBytes(std::move(m_tail), out, bodies);
    // A body left in the file wins over one held in memory; neither is set when no part was taken
    // as a body.
    if (bodies.plainContent)
        p.SetStringContent(tag::kBody, std::move(bodies.plainContent));
    else if (bodies.havePlain)
        p.SetString(tag::kBody, std::move(bodies.plain));
    if (bodies.htmlContent)
        p.Set({tag::kHtml, pst::PropType::Binary, std::move(bodies.htmlContent), nullptr});
    else if (bodies.haveHtml)
        p.SetBinary(tag::kHtml, std::move(bodies.html));
    // The item's code page follows the HTML body when there is one, else the plain body, else
    // UTF-8.
    p.SetInt32(tag::kInternetCodepage, bodies.haveHtml ? bodies.htmlCodePage
                                                       : (bodies.havePlain ? bodies.plainCodePage : kCodePageUtf8));

    std::int32_t flags = read ? tag::kMessageFlagRead : 0;
    // The attach flag and kHasAttach count every attachment added, the raw tail included.
    if (!out.attachments.empty())
        flags |= tag::kMessageFlagHasAttach;
    p.SetInt32(tag::kMessageFlags, flags);
    p.SetBool(tag::kHasAttach, !out.attachments.empty());
}

}  // namespace vt::rdo
