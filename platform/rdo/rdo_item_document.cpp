/*
 * Builds a msg::MailDocument for the RTF and HTML exports from a message's properties: sender,
 * sent time, To and Cc lists, subject, bodies, inline pictures and attachment names. Text
 * properties are turned from UTF-16 into UTF-8, and a missing property gives empty text. A text
 * body held in memory is copied at once, while one left as stored content is converted through a
 * callback each time the document is written; an HTML body is always read in full here.
 */
#include "rdo/rdo_item_document.h"

#include "msg/code_page_text.h"
#include "os/text_convert.h"
#include "rdo/mapi_tags.h"

#include <cstring>
#include <functional>

namespace vt::rdo {
namespace {

std::string Utf8(const std::u16string& s)
{
    return ToUtf8(FromUtf16(s));
}

// Null when the property is missing or does not hold UTF-16 text.
const std::u16string* Str(const pst::PropertyBag& bag, std::uint16_t id)
{
    if (const pst::Property* p = bag.Find(id))
        return std::get_if<std::u16string>(&p->value);
    return nullptr;
}

std::string Text(const pst::PropertyBag& bag, std::uint16_t id)
{
    const std::u16string* s = Str(bag, id);
    return s ? Utf8(*s) : std::string();
}

// The fallback is returned when the property is missing or not an integer.
std::int64_t Int(const pst::PropertyBag& bag, std::uint16_t id, std::int64_t fallback = 0)
{
    if (const pst::Property* p = bag.Find(id))
        if (const auto* v = std::get_if<std::int64_t>(&p->value))
            return *v;
    return fallback;
}

// ("Ann", "a@x") gives "Ann <a@x>"; ("a@x", "a@x") and ("", "a@x") give "a@x"; ("Ann", "") gives
// "Ann".
std::string NameAndAddress(std::string name, std::string address)
{
    if (address.empty() || name == address)
        return name.empty() ? address : name;
    if (name.empty())
        return address;
    return name + " <" + address + ">";
}

// Only recipients of `type` are listed, each with its SMTP address preferred over its email
// address and joined by "; ". When none gives any text, the message's display property (such as
// the To display list) is used instead.
std::string Recipients(const pst::MessageData& m, std::int32_t type, std::uint16_t displayProp)
{
    std::string out;
    for (const pst::RecipientData& r : m.recipients) {
        if (Int(r.props, tag::kRecipientType) != type)
            continue;
        std::string address = Text(r.props, tag::kSmtpAddress);
        if (address.empty())
            address = Text(r.props, tag::kEmailAddress);
        const std::string one = NameAndAddress(Text(r.props, tag::kDisplayName), address);
        if (one.empty())
            continue;
        if (!out.empty())
            out += "; ";
        out += one;
    }
    return out.empty() ? Text(m.props, displayProp) : out;
}

/// The UTF-8 of UTF-16LE text that arrives in pieces cut anywhere (inside a unit or a surrogate pair): each piece
/// converted as the whole would be, for the conversion never joins units across a place where no pair is cut.
bool ReadUtf8Pieces(const pst::AttachmentContent& content, const std::function<bool(std::string_view)>& sink)
{
    std::string carry;   // an odd last byte, or a high surrogate whose low one is in the next piece
    std::u16string units;
    // Copies the bytes in pairs into UTF-16 units; an odd last byte is not copied.
    const auto convert = [&](std::string_view bytes) {
        units.resize(bytes.size() / 2);
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        return sink(ToUtf8(FromUtf16(units)));
    };
    const bool read = content.Read([&](std::string_view piece) {
        std::string joined;
        if (!carry.empty()) {
            joined = carry + std::string(piece);
            piece = joined;
        }
        // Only whole units are converted. In little-endian text the second byte of a unit is its
        // high byte, so 0xD8 to 0xDB there marks a high surrogate that is held back. A 5-byte
        // piece ending in such a unit converts 2 bytes and carries 3.
        std::size_t whole = piece.size() & ~std::size_t{1};
        if (whole >= 2) {
            const auto high = static_cast<unsigned char>(piece[whole - 1]);
            if (high >= 0xD8 && high <= 0xDB)
                whole -= 2;
        }
        carry.assign(piece.substr(whole));
        // A piece with no whole unit converts nothing and lets reading go on.
        return whole == 0 || convert(piece.substr(0, whole));
    });
    // Whatever is still carried at the end is converted; a single odd byte is dropped.
    return read && (carry.size() < 2 || convert(carry));
}

std::string StripAngles(std::string s)
{
    // "<id@x>" gives "id@x"; a string without both angles is kept.
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>')
        s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

msg::MailDocument ItemDocument(const pst::MessageData& m)
{
    msg::MailDocument d;
    // The sent-representing fields come first; the sender fields are used only when both its name
    // and its address are empty.
    std::string senderAddress = Text(m.props, tag::kSentRepresentingSmtpAddress);
    if (senderAddress.empty())
        senderAddress = Text(m.props, tag::kSentRepresentingEmail);
    std::string senderName = Text(m.props, tag::kSentRepresentingName);
    if (senderName.empty() && senderAddress.empty()) {
        senderName = Text(m.props, tag::kSenderName);
        senderAddress = Text(m.props, tag::kSenderSmtpAddress);
        if (senderAddress.empty())
            senderAddress = Text(m.props, tag::kSenderEmail);
    }
    d.from = NameAndAddress(senderName, senderAddress);
    // A missing submit time is passed on as 0.
    d.sent = msg::FormatSentTime(Int(m.props, tag::kClientSubmitTime));
    d.to = Recipients(m, tag::kRecipientTo, tag::kDisplayTo);
    d.cc = Recipients(m, tag::kRecipientCc, tag::kDisplayCc);
    d.subject = Text(m.props, tag::kSubject);

    if (const std::u16string* body = Str(m.props, tag::kBody)) {
        d.textBody = Utf8(*body);
        d.hasText = true;
    } else if (const pst::Property* p = m.props.Find(tag::kBody)) {
        if (const auto* content = std::get_if<pst::ValueContent>(&p->value); content && *content) {
            // A big body left in the mail file: converted piece by piece each time the document is written.
            d.readTextBody = [body = *content](const std::function<bool(std::string_view)>& sink) {
                return ReadUtf8Pieces(*body, sink);
            };
            d.hasText = true;
        }
    }
    if (const pst::Property* html = m.props.Find(tag::kHtml)) {
        if (const auto* bytes = std::get_if<std::string>(&html->value)) {
            // The bytes are decoded with the item's internet code page, 65001 when the item has
            // none.
            d.htmlBody = msg::TextFromCodePage(*bytes, static_cast<std::int32_t>(Int(m.props, tag::kInternetCodepage, 65001)));
            d.hasHtml = true;
        } else if (const auto* text = std::get_if<std::u16string>(&html->value)) {
            d.htmlBody = Utf8(*text);
            d.hasHtml = true;
        } else if (const auto* content = std::get_if<pst::ValueContent>(&html->value); content && *content) {
            // A big body left in the mail file: the page is made from all of it.
            std::string bytes;
            bytes.reserve(static_cast<std::size_t>((*content)->Size()));
            // Marked unreadable when reading fails or yields fewer or more bytes than Size
            // reports; what was read is still decoded.
            d.bodyUnreadable = !(*content)->Read([&](std::string_view piece) {
                bytes.append(piece);
                return true;
            }) || bytes.size() != (*content)->Size();
            d.htmlBody = msg::TextFromCodePage(bytes, static_cast<std::int32_t>(Int(m.props, tag::kInternetCodepage, 65001)));
            d.hasHtml = true;
        }
    }

    for (const pst::AttachmentData& a : m.attachments) {
        const std::string cid = StripAngles(Text(a.props, tag::kAttachContentId));
        const std::string location = Text(a.props, tag::kAttachContentLocation);
        const bool hidden = Int(a.props, tag::kAttachmentHidden) != 0;
        // A non-embedded attachment with a content id or location becomes a picture; it keeps a
        // pointer to the attachment's data, valid only while `m` lives.
        if (!a.embedded && (!cid.empty() || !location.empty()))
            d.pictures.push_back({cid, location, Text(a.props, tag::kAttachMimeTag), &a.data});
        // Hidden attachments may still be pictures but are left out of the names list.
        if (hidden)
            continue;
        std::string name = Text(a.props, tag::kAttachLongFilename);
        if (name.empty())
            name = Text(a.props, tag::kAttachFilename);
        if (name.empty())
            name = Text(a.props, tag::kDisplayName);
        // Attachments with no long name, short name or display name are not listed.
        if (name.empty())
            continue;
        if (!d.attachments.empty())
            d.attachments += "; ";
        d.attachments += name;
    }
    return d;
}

}  // namespace vt::rdo
