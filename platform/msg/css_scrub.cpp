#include "msg/css_scrub.h"

#include "msg/html_to_text.h"

#include <cctype>
#include <vector>

namespace vt::msg {
namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNewline(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '\0';
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

/// `text` as a double-quoted style sheet string.
std::string Quoted(std::string_view text)
{
    static const char* const kHex = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += '\\';
            out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Functions whose string arguments are addresses of pictures.
bool TakesAddressStrings(const std::string& name)
{
    for (const char* f : {"image-set", "-webkit-image-set", "image", "cross-fade", "-webkit-cross-fade", "src"})
        if (name == f)
            return true;
    return false;
}

/// Reads the text as the style sheet tokenizer does, as far as names, strings, comments and url() go.
class CssScrubber {
public:
    CssScrubber(std::string_view in, const CssUrlFilter& filter) : m_in(in), m_filter(filter)
    {
        m_out.reserve(in.size());
    }

    std::string Run()
    {
        while (m_pos < m_in.size())
            Step();
        return std::move(m_out);
    }

private:
    void Step()
    {
        const std::size_t n = m_in.size();
        const char c = m_in[m_pos];
        if (c == '/' && m_pos + 1 < n && m_in[m_pos + 1] == '*') {
            Copy(SkipComment(m_pos));
        } else if (c == '"' || c == '\'') {
            std::string value;
            const std::size_t end = ReadString(m_pos, value);
            if (!m_addressContext.empty() && m_addressContext.back())
                Emit(m_filter(value), value, end, "\"\"", false);
            else
                Copy(end);
        } else if (c == '@' && StartsName(m_pos + 1)) {
            std::string name;
            const std::size_t end = ReadName(m_pos + 1, name);
            if (name == "import")
                m_pos = SkipAtRule(end);
            else
                Copy(end);
        } else if (StartsName(m_pos)) {
            std::string name;
            const std::size_t end = ReadName(m_pos, name);
            if (end < n && m_in[end] == '(') {
                if (name == "url") {
                    Url(end + 1);
                    return;
                }
                m_addressContext.push_back(TakesAddressStrings(name));
                Copy(end + 1);
            } else {
                Copy(end);
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '#' && m_pos + 1 < n &&
                                                                    (IsNameChar(m_in[m_pos + 1]) || EscapeAt(m_pos + 1)))) {
            // A number with its unit, or a hash: a name inside it starts no function.
            std::string ignored;
            Copy(ReadName(c == '#' ? m_pos + 1 : m_pos, ignored));
        } else if (c == '\\' && m_pos + 1 < n) {
            Copy(m_pos + 2);  // a backslash before a line break: nothing of a name
        } else {
            if (c == '(')
                m_addressContext.push_back(false);
            else if (c == ')' && !m_addressContext.empty())
                m_addressContext.pop_back();
            Copy(m_pos + 1);
        }
    }

    void Copy(std::size_t end)
    {
        m_out.append(m_in.substr(m_pos, end - m_pos));
        m_pos = end;
    }

    /// Writes what the filter gave for `value`: the text as written when it kept it, `dropped` when it dropped it,
    /// else the new address (inside "url(...)" when `asUrl`).
    void Emit(const std::string& kept, const std::string& value, std::size_t end, const char* dropped, bool asUrl)
    {
        if (kept == value) {
            Copy(end);
            return;
        }
        if (kept.empty())
            m_out += dropped;
        else
            m_out += asUrl ? "url(" + Quoted(kept) + ")" : Quoted(kept);
        m_pos = end;
    }

    bool EscapeAt(std::size_t i) const
    {
        return i + 1 < m_in.size() && m_in[i] == '\\' && !IsNewline(m_in[i + 1]);
    }

    bool StartsName(std::size_t i) const
    {
        if (i >= m_in.size())
            return false;
        if (IsNameStart(m_in[i]) || EscapeAt(i))
            return true;
        if (m_in[i] != '-' || i + 1 >= m_in.size())
            return false;
        return IsNameStart(m_in[i + 1]) || m_in[i + 1] == '-' || EscapeAt(i + 1);
    }

    /// Decodes the escape whose backslash is at `i`; the position after it.
    std::size_t ReadEscape(std::size_t i, std::string& decoded) const
    {
        const std::size_t n = m_in.size();
        ++i;
        if (!IsHex(m_in[i])) {
            decoded.push_back(m_in[i]);
            return i + 1;
        }
        unsigned v = 0;
        for (int k = 0; k < 6 && i < n && IsHex(m_in[i]); ++k, ++i)
            v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(m_in[i])) ? m_in[i] - '0'
                                                                                             : Lower(m_in[i]) - 'a' + 10);
        if (i + 1 < n && m_in[i] == '\r' && m_in[i + 1] == '\n')
            i += 2;
        else if (i < n && IsWhite(m_in[i]))
            ++i;
        AppendUtf8(decoded, v);
        return i;
    }

    /// Reads name characters and escapes from `i`; `name` gets them decoded, ASCII letters in lower case.
    std::size_t ReadName(std::size_t i, std::string& name) const
    {
        while (i < m_in.size()) {
            if (IsNameChar(m_in[i])) {
                name.push_back(Lower(m_in[i++]));
            } else if (EscapeAt(i)) {
                std::string decoded;
                i = ReadEscape(i, decoded);
                for (char d : decoded)
                    name.push_back(Lower(d));
            } else {
                break;
            }
        }
        return i;
    }

    std::size_t SkipComment(std::size_t i) const
    {
        const std::size_t end = m_in.find("*/", i + 2);
        return end == std::string_view::npos ? m_in.size() : end + 2;
    }

    /// Reads the string whose quote is at `i`; `value` gets it decoded. A line break ends it unclosed.
    std::size_t ReadString(std::size_t i, std::string& value) const
    {
        const std::size_t n = m_in.size();
        const char quote = m_in[i++];
        while (i < n) {
            const char c = m_in[i];
            if (c == quote)
                return i + 1;
            if (IsNewline(c))
                return i;
            if (c != '\\') {
                value.push_back(c);
                ++i;
            } else if (i + 1 >= n) {
                ++i;
            } else if (IsNewline(m_in[i + 1])) {
                i += (m_in[i + 1] == '\r' && i + 2 < n && m_in[i + 2] == '\n') ? 3 : 2;
            } else {
                i = ReadEscape(i, value);
            }
        }
        return i;
    }

    /// The url() whose argument starts at `i` (just after the parenthesis).
    void Url(std::size_t i)
    {
        const std::size_t n = m_in.size();
        std::string value;
        while (i < n && IsWhite(m_in[i]))
            ++i;
        if (i < n && (m_in[i] == '"' || m_in[i] == '\'')) {
            i = ReadString(i, value);
            while (i < n && m_in[i] != ')')  // anything after the string makes it a bad address; the text runs on
                ++i;
        } else {
            while (i < n && m_in[i] != ')') {
                if (EscapeAt(i))
                    i = ReadEscape(i, value);
                else
                    value.push_back(m_in[i++]);
            }
            while (!value.empty() && IsWhite(value.back()))
                value.pop_back();
        }
        if (i < n)
            ++i;  // ')'
        Emit(m_filter(value), value, i, "none", true);
    }

    /// The end of the at-rule whose prelude goes on at `i`: after its ';' or its block, or at the '}' of the block
    /// that holds it.
    std::size_t SkipAtRule(std::size_t i) const
    {
        const std::size_t n = m_in.size();
        int depth = 0;
        while (i < n) {
            const char c = m_in[i];
            if (c == '/' && i + 1 < n && m_in[i + 1] == '*') {
                i = SkipComment(i);
            } else if (c == '"' || c == '\'') {
                std::string ignored;
                i = ReadString(i, ignored);
            } else if (c == '\\') {
                i += 2;
            } else if (c == ';' && depth == 0) {
                return i + 1;
            } else if (c == '(' || c == '[' || c == '{') {
                ++depth;
                ++i;
            } else if (c == ')' || c == ']' || c == '}') {
                if (depth == 0)
                    return i;
                --depth;
                ++i;
                if (c == '}' && depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return n;
    }

    std::string_view m_in;
    const CssUrlFilter& m_filter;
    std::string m_out;
    std::size_t m_pos = 0;
    std::vector<bool> m_addressContext;  // per open parenthesis: whether its strings are addresses
};

}  // namespace

std::string ScrubCss(std::string_view css, const CssUrlFilter& filter)
{
    return CssScrubber(css, filter).Run();
}

}  // namespace vt::msg
