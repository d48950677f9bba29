#include "msg/rtf_document.h"

#include "os/export_file.h"
#include "msg/html_to_text.h"
#include "os/text_convert.h"

#include <algorithm>
#include <functional>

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

namespace {

/// Converts a text that arrives in pieces into RTF about 1 MiB at a time, each part cut where the conversion of
/// the whole would not join its sides (never inside a UTF-8 sequence or a CR LF pair), so that the parts convert
/// as the whole would; hands every part's RTF to `sink`.
class RtfTextPieces {
public:
    RtfTextPieces(const std::function<bool(std::string_view)>& sink, std::string& out)
        : m_sink(sink), m_out(out)
    {
    }

    bool Add(std::string_view piece)
    {
        for (std::size_t at = 0; at < piece.size(); at += kPiece) {
            m_pending.append(piece.substr(at, kPiece));
            if (m_pending.size() >= kPiece && !Convert(false))
                return false;
        }
        return true;
    }

    /// Converts what is left; the text has ended.
    bool Finish() { return Convert(true); }

private:
    static constexpr std::size_t kPiece = 1u << 20;

    bool Convert(bool last)
    {
        std::size_t end = m_pending.size();
        if (!last) {
            // Back to a byte that starts a character and is not the LF of a CR LF: nothing before it joins what
            // follows, which is not known yet at the very end.
            end = m_pending.size() - 1;
            while (end > 0 && ((static_cast<unsigned char>(m_pending[end]) & 0xC0) == 0x80 ||
                               (m_pending[end] == '\n' && m_pending[end - 1] == '\r')))
                --end;
            if (end == 0)
                return true;  // nothing can be cut off yet; wait for more
        }
        AppendRtfText(m_out, std::string_view(m_pending).substr(0, end));
        m_pending.erase(0, end);
        if (!m_sink(m_out))
            return false;
        m_out.clear();
        return true;
    }

    const std::function<bool(std::string_view)>& m_sink;
    std::string& m_out;      // the RTF not yet handed on
    std::string m_pending;   // the text not yet converted
};

/// Hands the document to `sink` in pieces: the head, the body converted about 1 MiB at a time, the end.
bool EmitRtfDocument(const MailDocument& mail, const std::function<bool(std::string_view)>& sink)
{
    if (mail.bodyUnreadable)
        return false;
    std::string converted;
    const bool fromText = mail.hasText || !mail.hasHtml;
    if (!fromText)
        converted = HtmlToPlainText(mail.htmlBody);
    std::string out;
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
    RtfTextPieces body(sink, out);
    const auto add = [&](std::string_view piece) { return body.Add(piece); };
    const bool read = fromText && mail.readTextBody ? mail.readTextBody(add)
                                                    : add(fromText ? std::string_view(mail.textBody) : converted);
    if (!read || !body.Finish())
        return false;
    out += "\\par\n}\n";
    return sink(out);
}

}  // namespace

std::string BuildRtfDocument(const MailDocument& mail)
{
    std::string out;
    EmitRtfDocument(mail, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

bool WriteRtfDocument(const MailDocument& mail, ExportFile& out)
{
    return EmitRtfDocument(mail, [&](std::string_view piece) { return out.Write(piece); });
}

bool WriteRtfFile(const MailDocument& mail, const std::wstring& path, std::string& error)
{
    ExportFile out;
    if (!out.Open(path, ExportFile::Mode::Replace, error))
        return false;
    WriteRtfDocument(mail, out);
    return out.Commit(error);
}

}  // namespace vt::msg
