#include "msg/rtf_document.h"

#include "msg/export_file.h"
#include "msg/html_to_text.h"
#include "os/text_convert.h"

namespace vt::msg {
namespace {

/// The next code point of UTF-8 `s` at `i` (advanced); U+FFFD for a broken sequence.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c > 0xF4)
        return 0xFFFD;
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

void AppendUnicodeUnit(std::string& out, std::uint32_t unit)
{
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit)));
    out += "\\'3f";  // the one-character fallback ("?") as a hex escape, which every reader skips correctly
}

void HeaderLine(std::string& out, const char* label, const std::string& value)
{
    out += "{\\b ";
    out += label;
    out += ":} ";
    AppendRtfText(out, value);
    out += "\\par\n";
}

}  // namespace

void AppendRtfText(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r') {
            ++i;
            if (i < text.size() && text[i] == '\n')
                ++i;
            out += "\\par\n";
            continue;
        }
        const std::uint32_t cp = NextCodePoint(text, i);
        switch (cp) {
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\n': out += "\\par\n"; break;
        case '\t': out += "\\tab "; break;
        default:
            if (cp < 0x20 || cp == 0x7F)
                break;
            if (cp < 0x80) {
                out.push_back(static_cast<char>(cp));
            } else {
                const Utf16Units units = EncodeUtf16(cp);
                for (int k = 0; k < units.count; ++k)
                    AppendUnicodeUnit(out, units.unit[k]);
            }
        }
    }
}

std::string BuildRtfDocument(const MailDocument& mail)
{
    const std::string body = mail.hasText || !mail.hasHtml ? mail.textBody : HtmlToPlainText(mail.htmlBody);
    std::string out;
    out.reserve(body.size() + body.size() / 8 + 1024);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
           "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
           "\\viewkind4\\pard\\plain\\f0\\fs20\n";
    HeaderLine(out, "From", mail.from);
    HeaderLine(out, "Sent", mail.sent);
    HeaderLine(out, "To", mail.to);
    if (!mail.cc.empty())
        HeaderLine(out, "Cc", mail.cc);
    HeaderLine(out, "Subject", mail.subject);
    if (!mail.attachments.empty())
        HeaderLine(out, "Attachments", mail.attachments);
    out += "\\par\n";
    AppendRtfText(out, body);
    out += "\\par\n}\n";
    return out;
}

bool WriteRtfFile(const MailDocument& mail, const std::wstring& path, std::string& error)
{
    ExportFile out;
    if (!out.Open(path, ExportFile::Mode::Replace, error))
        return false;
    out.Write(BuildRtfDocument(mail));
    return out.Commit(error);
}

}  // namespace vt::msg
