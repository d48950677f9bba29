/*
 * Turns an HTML body into readable text in two passes. HtmlToPlainText first walks the markup,
 * dropping tags and skipped elements and writing line breaks, tabs and single blanks into a buffer
 * whose character references are still encoded. DecodeCharacterReferences then decodes them
 * through AppendUtf8, and a last pass folds blank lines and trims the ends. Because decoding comes
 * after the walk, an encoded "&lt;" in text is never taken for a tag. StartsWithTag and
 * FindCaseless supply the caseless name matching the walk needs.
 */
#include "msg/html_to_text.h"

#include <cctype>
#include <cstdlib>

namespace vt::msg {
namespace {

// One named reference: its name without "&" and ";", matched case-sensitively (so "Auml" and
// "auml" differ), and the code point it stands for.
struct Named {
    const char* name;
    std::uint32_t cp;
};
// Searched linearly; a name not listed leaves the reference as written.
constexpr Named kNamed[] = {{"amp", '&'},    {"lt", '<'},      {"gt", '>'},      {"quot", '"'},   {"apos", '\''},
                            {"nbsp", 0xA0},  {"copy", 0xA9},   {"reg", 0xAE},    {"euro", 0x20AC}, {"hellip", 0x2026},
                            {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
                            {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022}, {"middot", 0xB7},
                            {"laquo", 0xAB}, {"raquo", 0xBB},  {"auml", 0xE4},   {"ouml", 0xF6},  {"uuml", 0xFC},
                            {"Auml", 0xC4},  {"Ouml", 0xD6},   {"Uuml", 0xDC},   {"szlig", 0xDF}, {"eacute", 0xE9},
                            {"egrave", 0xE8}, {"agrave", 0xE0}, {"ccedil", 0xE7}, {"tab", 9},      {"newline", 10}};

// True when `name`, given in lower case, starts at `i` ignoring case and is not followed by a
// letter or digit, so "p" matches "<p>" and "<p class" but not "<pre>"; false when it would run
// past the end.
bool StartsWithTag(std::string_view s, std::size_t i, std::string_view name)
{
    if (i + name.size() > s.size())
        return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(s[i + k])) != name[k])
            return false;
    const std::size_t after = i + name.size();
    return after == s.size() || !std::isalnum(static_cast<unsigned char>(s[after]));
}

std::size_t FindCaseless(std::string_view s, std::string_view needle, std::size_t from)
{
    // Tries each position from `from`: first a caseless match bounded as in StartsWithTag, then an
    // exact match; with "</style" the caseless test finds "</STYLE>".
    for (std::size_t i = from; i + needle.size() <= s.size(); ++i)
        if (StartsWithTag(s, i, needle) || (needle.size() && s.compare(i, needle.size(), needle) == 0))
            return i;
    return std::string_view::npos;
}

}  // namespace

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    // Invalid code points become U+FFFD before encoding, so every branch below emits well-formed
    // UTF-8.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Three bytes below U+10000: U+20AC gives 0xE0|2, 0x80|2 and 0x80|0x2C, that is E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string DecodeCharacterReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // A reference must end with ";" at most 12 characters after the "&"; otherwise the "&" is
        // kept as text and the characters after it are read on as usual.
        const std::size_t semi = text.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12) {
            out.push_back('&');
            continue;
        }
        const std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (!ref.empty() && ref[0] == '#') {
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            // Numeric reference: "&#x41;" gives hex digits "41" and "&#65;" decimal digits "65",
            // both 'A'. It counts only when strtoul consumes every digit, so "&#;", "&#x;" or
            // "&#12a;" stay as written.
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long v = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && end && *end == '\0') {
                // Values past U+10FFFF are clamped before the cast to 32 bits can wrap them;
                // AppendUtf8 also turns "&#0;" into U+FFFD.
                AppendUtf8(out, static_cast<std::uint32_t>(v > 0x10FFFF ? 0xFFFD : v));
                done = true;
            }
        } else {
            for (const Named& n : kNamed)
                if (ref == n.name) {
                    AppendUtf8(out, n.cp);
                    done = true;
                    break;
                }
        }
        // On success the loop resumes after the ";"; on failure only the "&" is emitted and the
        // reference's characters are then copied one by one.
        if (done)
            i = semi;
        else
            out.push_back('&');
    }
    return out;
}

std::string HtmlToPlainText(std::string_view html)
{
    std::string raw;  // text with references still encoded
    raw.reserve(html.size() / 2);
    // Set once a blank has been written for a run of whitespace, so the whole run gives one blank.
    bool space = false;
    // A line break; a block's edge gives none at the start of a line.
    auto newline = [&](bool always) {
        // Trailing blanks before a break are removed. newline(true) always breaks, as for <br>;
        // newline(false) breaks only when the buffer is non-empty and not already at a line start.
        while (!raw.empty() && raw.back() == ' ')
            raw.pop_back();
        if (always || (!raw.empty() && raw.back() != '\n'))
            raw.push_back('\n');
        space = false;
    };
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            if (html.compare(i, 4, "<!--") == 0) {
                const std::size_t end = html.find("-->", i + 4);
                // An unterminated comment swallows the rest of the input.
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            const bool closing = i + 1 < html.size() && html[i + 1] == '/';
            const std::size_t nameAt = i + (closing ? 2 : 1);
            const std::size_t gt = html.find('>', i);
            // A "<" with no ">" after it ends the walk, and the remaining text is dropped.
            if (gt == std::string_view::npos)
                break;
            if (!closing && (StartsWithTag(html, nameAt, "script") || StartsWithTag(html, nameAt, "style") ||
                             StartsWithTag(html, nameAt, "head") || StartsWithTag(html, nameAt, "title"))) {
                // For script, style, head and title the contents are skipped up to the end tag,
                // built from the name's letters as written and lower-cased. With no end tag, or no
                // ">" after it, the rest of the input is skipped.
                std::string endTag = "</";
                for (std::size_t k = nameAt; k < html.size() && std::isalpha(static_cast<unsigned char>(html[k])); ++k)
                    endTag.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[k]))));
                const std::size_t end = FindCaseless(html, endTag, gt + 1);
                const std::size_t endGt = end == std::string_view::npos ? std::string_view::npos : html.find('>', end);
                i = endGt == std::string_view::npos ? html.size() : endGt + 1;
                continue;
            }
            // The first listed name that matches decides. An opening <li> starts a line with "* ",
            // an opening <br> always breaks, any other opening or closing block tag breaks only
            // off a line start, and </br> does nothing.
            for (const char* block : {"br", "p", "div", "tr", "li", "h1", "h2", "h3", "h4", "h5", "h6", "table",
                                      "blockquote", "pre", "hr"}) {
                if (StartsWithTag(html, nameAt, block)) {
                    const bool br = std::string_view(block) == "br";
                    if (std::string_view(block) == "li" && !closing) {
                        newline(false);
                        raw += "* ";
                    } else if (!closing || !br) {
                        newline(br);
                    }
                    break;
                }
            }
            // Opening cells add a tab, so a row reads as tab-separated columns.
            if (!closing && (StartsWithTag(html, nameAt, "td") || StartsWithTag(html, nameAt, "th")))
                raw.push_back('\t');
            i = gt + 1;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Whitespace at a line start or right after a blank adds nothing.
            if (!space && !raw.empty() && raw.back() != '\n')
                raw.push_back(' ');
            space = true;
            ++i;
            continue;
        }
        space = false;
        raw.push_back(c);
        ++i;
    }
    // References are decoded only now, after every tag is gone.
    std::string text = DecodeCharacterReferences(raw);
    // Non-breaking spaces read as blanks; at most one empty line in a row.
    std::string out;
    out.reserve(text.size());
    int newlines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A decoded no-break space (C2 A0) becomes a plain blank and ends any run of line breaks.
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            out.push_back(' ');
            ++i;
            newlines = 0;
            continue;
        }
        if (text[i] == '\n') {
            // A third or later "\n" in a row is dropped, leaving at most one empty line.
            if (++newlines > 2)
                continue;
        } else {
            newlines = 0;
        }
        out.push_back(text[i]);
    }
    // Leading and trailing blanks and line breaks are trimmed, so input of only markup gives an
    // empty string.
    while (!out.empty() && (out.front() == '\n' || out.front() == ' '))
        out.erase(out.begin());
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace vt::msg
