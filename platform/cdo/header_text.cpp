/*
 * Turns a raw header value into wide text: line breaks are removed, outer blanks trimmed, and RFC
 * 2047 encoded words decoded from base64 (B) or quoted-printable (Q). Decoded bytes of adjacent
 * words in one charset are gathered and converted together, so a character split across two words
 * survives; text outside words goes through CharsetToWide with no charset. ParseEncodedWord keeps
 * a bound so that many broken words stay linear.
 */
#include "cdo/header_text.h"

#include "cdo/charset_text.h"
#include "cdo/header_block.h"

#include <algorithm>
#include <cstdint>

namespace vt {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

/// Lenient base64: characters outside the alphabet are skipped, missing padding is allowed.
void DecodeB(std::string_view text, std::string& out)
{
    // Bits collect six at a time and a byte comes out whenever eight are ready: "QQ" gives 12
    // bits, one byte 0x41 ("A"), and the 4 left over are dropped.
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // The first "=" is taken as padding and ends the text.
        if (c == '=')
            break;
        int v = Base64Value(c);
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
}

void DecodeQ(std::string_view text, std::string& out)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);   // a stray '=' stays as it is
        }
    }
}

struct EncodedWord {
    size_t end = 0;            // position after "?="
    std::string_view charset;  // without a "*language" suffix
    char encoding = 0;         // 'B' or 'Q'
    std::string_view text;
};

constexpr size_t kMaxCharsetName = 64;

/// Parses an encoded word starting at `pos` ("=?"); false when the text there is not one. `noCloseFrom` remembers
/// a position after which no "?=" exists, so that a long run of broken words stays linear.
bool ParseEncodedWord(std::string_view s, size_t pos, EncodedWord& word, size_t& noCloseFrom)
{
    // The "?" after the charset is sought only within 64 characters, so an overlong charset fails
    // quickly.
    size_t q1 = s.substr(0, std::min(s.size(), pos + 2 + kMaxCharsetName)).find('?', pos + 2);
    // Requires "=?charset?X?" with a non-empty charset and a single character between the second
    // and third question marks.
    if (q1 == std::string_view::npos || q1 == pos + 2 || q1 + 2 >= s.size() || s[q1 + 2] != '?')
        return false;
    std::string_view charset = s.substr(pos + 2, q1 - pos - 2);
    for (char c : charset)
        if (IsBlank(c) || c == '"' || c == '(' || c == ')' || c == '<' || c == '>' || c == ',' || c == '=')
            return false;
    char enc = s[q1 + 1];
    if (enc == 'b') enc = 'B';
    if (enc == 'q') enc = 'Q';
    if (enc != 'B' && enc != 'Q')
        return false;
    size_t textStart = q1 + 3;
    // An earlier search found no "?=" after noCloseFrom, so a word whose text starts there cannot
    // close either and is rejected without another scan.
    if (textStart >= noCloseFrom)
        return false;
    size_t close = s.find("?=", textStart);
    if (close == std::string_view::npos) {
        noCloseFrom = textStart;
        return false;
    }
    // A "*language" suffix is cut: "utf-8*en" gives "utf-8".
    size_t star = charset.find('*');
    if (star != std::string_view::npos)
        charset = charset.substr(0, star);
    if (charset.empty())
        return false;
    word.end = close + 2;
    word.charset = charset;
    word.encoding = enc;
    word.text = s.substr(textStart, close - textStart);
    return true;
}

}  // namespace

std::string UnfoldHeaderValue(std::string_view raw)
{
    std::string unfolded;
    unfolded.reserve(raw.size());
    // Only CR and LF go; the blank that starts each continuation stays, so "a\r\n b" becomes "a
    // b".
    for (char c : raw)
        if (c != '\r' && c != '\n')
            unfolded.push_back(c);
    return unfolded;
}

std::wstring DecodeHeaderText(std::string_view raw)
{
    const std::string unfolded = UnfoldHeaderValue(raw);
    std::string_view s = unfolded;
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);

    std::wstring result;
    result.reserve(s.size());
    // Without any "=?" the whole value is plain text.
    if (s.find("=?") == std::string_view::npos)
        return CharsetToWide(s, {});

    std::string pendingBytes;          // decoded bytes of consecutive encoded words in one charset
    std::string_view pendingCharset;
    auto flushPending = [&] {
        if (!pendingBytes.empty())
            result += CharsetToWide(pendingBytes, pendingCharset);
        pendingBytes.clear();
        pendingCharset = {};
    };

    size_t noCloseFrom = std::string_view::npos;
    size_t pos = 0;
    size_t lastWordEnd = std::string_view::npos;   // end of the previous encoded word, when the last piece was one
    while (pos < s.size()) {
        size_t next = s.find("=?", pos);
        EncodedWord word;
        // Skips "=?" starts that do not form a valid word.
        while (next != std::string_view::npos && !ParseEncodedWord(s, next, word, noCloseFrom))
            next = s.find("=?", next + 1);
        if (next == std::string_view::npos) {
            flushPending();
            // Text after the last encoded word is plain.
            result += CharsetToWide(s.substr(pos), {});
            break;
        }
        std::string_view between = s.substr(pos, next - pos);
        bool onlyBlanks = true;
        for (char c : between)
            if (!IsBlank(c))
                onlyBlanks = false;
        // "=?utf-8?Q?a?= =?utf-8?Q?b?=" decodes to "ab"; non-blank text in between, or text before
        // the first word, is kept and ends the pending run.
        bool joins = lastWordEnd == pos && onlyBlanks;   // blanks between two encoded words are dropped
        if (!joins) {
            flushPending();
            result += CharsetToWide(between, {});
        }
        // A change of charset converts the gathered bytes first, so each run is decoded in its own
        // charset.
        if (!pendingBytes.empty() && !EqualsNoCase(pendingCharset, word.charset))
            flushPending();
        // The charset view points into `unfolded`, which lives until the function returns.
        pendingCharset = word.charset;
        if (word.encoding == 'B')
            DecodeB(word.text, pendingBytes);
        else
            DecodeQ(word.text, pendingBytes);
        pos = word.end;
        lastWordEnd = pos;
    }
    // Converts the last run.
    flushPending();
    return result;
}

}  // namespace vt
