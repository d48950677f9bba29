#include "msg/html_scrub.h"

#include "msg/css_scrub.h"
#include "msg/html_to_text.h"
#include "os/html_escape.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vt::msg {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool In(std::string_view name, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

/// The local part of a possibly prefixed name ("svg:script" -> "script").
std::string_view Local(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Elements removed with everything inside them.
bool DropsContent(std::string_view name)
{
    return In(Local(name), {"script", "title", "iframe", "frame", "frameset", "object", "applet", "template",
                            "xml", "noembed", "handler", "listener"});
}

// Elements whose tags go but whose content stays.
bool DropsTagOnly(std::string_view name)
{
    return In(Local(name), {"html", "head", "body", "meta", "base", "link", "embed", "param", "noscript",
                            "noframes", "animate", "set", "animatemotion", "animatetransform", "animatecolor",
                            "portal", "isindex"});
}

bool IsUrlAttribute(std::string_view name)
{
    return In(Local(name), {"href", "src", "action", "formaction", "background", "lowsrc", "dynsrc", "poster",
                            "data", "codebase", "cite", "longdesc", "usemap", "ping", "srcset", "profile",
                            "manifest", "icon", "archive", "classid"});
}

/// Attributes whose address the browser loads as soon as the page opens (a hyperlink's "ping" when it is
/// followed). On anything but a hyperlink, "href" names a picture, a pattern or a document to use.
bool IsFetchingAttribute(std::string_view element, std::string_view name)
{
    const std::string_view local = Local(name);
    if (local == "href")
        return !In(Local(element), {"a", "area"});
    return In(local, {"src", "lowsrc", "dynsrc", "poster", "background", "data", "codebase", "archive", "classid",
                      "icon", "ping", "manifest", "profile", "srcset", "imagesrcset"});
}

/// Attributes whose value is read as style sheet text.
bool IsStyleAttribute(std::string_view name)
{
    return In(Local(name), {"style", "fill", "stroke", "filter", "mask", "clip-path", "marker-start", "marker-mid",
                            "marker-end", "cursor"});
}

/// A URL attribute's value (references decoded) with blanks and controls removed, in lower case.
std::string CompactUrl(std::string_view decoded)
{
    std::string compact;
    for (char c : decoded)
        if (static_cast<unsigned char>(c) > 0x20)
            compact.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return compact;
}

/// Only schemes that cannot run script pass; a relative URL passes unless a reference this reader left
/// undecoded could still turn into a scheme.
bool IsAllowedUrl(std::string_view decoded)
{
    const std::string s = CompactUrl(decoded);
    const std::size_t stop = s.find_first_of(":/?#");
    if (stop == std::string::npos || s[stop] != ':')
        return s.substr(0, stop).find('&') == std::string::npos;
    const std::string scheme = s.substr(0, stop);
    if (scheme == "data")
        return s.starts_with("data:image/") && !s.starts_with("data:image/svg");
    return In(scheme, {"http", "https", "mailto", "ftp", "tel", "news", "cid"});
}

/// What the page carries itself: a picture as a data: URL (not SVG, which may hold script), or a place in the
/// page ("#name").
bool IsEmbeddedUrl(std::string_view decoded)
{
    const std::string s = CompactUrl(decoded);
    return s.starts_with("#") || (s.starts_with("data:image/") && !s.starts_with("data:image/svg"));
}

bool NameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

struct Attribute {
    std::string name;
    std::string value;
    bool hasValue = false;
};

class Scrubber {
public:
    Scrubber(std::string_view in, const CidResolver& cid) : m_in(in), m_cid(cid)
    {
        m_out.reserve(in.size());
        m_cssFilter = [this](std::string_view url) { return CssAddress(url); };
    }

    std::string Run()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '<')
                Markup();
            else if (c == '>')
                m_out += "&gt;", ++m_pos;
            else
                m_out.push_back(c), ++m_pos;
        }
        return std::move(m_out);
    }

private:
    void Markup()
    {
        const std::string_view rest = m_in.substr(m_pos);
        if (rest.starts_with("<!--")) {
            const std::size_t end = m_in.find("-->", m_pos + 4);
            m_pos = end == std::string_view::npos ? m_in.size() : end + 3;
            return;
        }
        if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {  // doctype, CDATA, processing instruction
            const std::size_t end = m_in.find('>', m_pos);
            m_pos = end == std::string_view::npos ? m_in.size() : end + 1;
            return;
        }
        const bool closing = rest.size() >= 2 && rest[1] == '/';
        const std::size_t nameAt = m_pos + (closing ? 2 : 1);
        if (nameAt >= m_in.size() || !std::isalpha(static_cast<unsigned char>(m_in[nameAt]))) {
            if (closing) {  // "</" followed by no name: a bogus comment up to '>'
                const std::size_t end = m_in.find('>', m_pos);
                m_pos = end == std::string_view::npos ? m_in.size() : end + 1;
                return;
            }
            m_out += "&lt;";
            ++m_pos;
            return;
        }
        std::size_t i = nameAt;
        while (i < m_in.size() && !IsSpace(m_in[i]) && m_in[i] != '/' && m_in[i] != '>')
            ++i;
        const std::string name = Lower(m_in.substr(nameAt, i - nameAt));
        std::vector<Attribute> attrs;
        bool selfClosing = false;
        if (!ReadAttributes(i, attrs, selfClosing)) {
            m_pos = m_in.size();  // a tag left open at the end: nothing after it is shown
            return;
        }
        m_pos = i;
        std::string clean;
        for (char ch : name)
            if (NameChar(ch))
                clean.push_back(ch);
        if (clean.empty())
            return;
        if (!closing && DropsContent(clean)) {
            SkipPast(clean);
            return;
        }
        if (DropsContent(clean) || DropsTagOnly(clean))
            return;
        if (closing) {
            m_out += "</" + clean + ">";
            return;
        }
        EmitTag(clean, attrs, selfClosing);
        if (Local(clean) == "style")
            StyleSheet();
    }

    /// Reads attributes from `i` (just after the name) through the closing '>'; false when there is none.
    bool ReadAttributes(std::size_t& i, std::vector<Attribute>& attrs, bool& selfClosing)
    {
        const std::size_t n = m_in.size();
        while (true) {
            while (i < n && (IsSpace(m_in[i]) || m_in[i] == '/')) {
                selfClosing = m_in[i] == '/';
                ++i;
            }
            if (i >= n)
                return false;
            if (m_in[i] == '>') {
                ++i;
                return true;
            }
            selfClosing = false;
            const std::size_t nameStart = i;
            ++i;  // a name may begin with '=' and the like
            while (i < n && !IsSpace(m_in[i]) && m_in[i] != '/' && m_in[i] != '>' && m_in[i] != '=')
                ++i;
            Attribute a;
            a.name = Lower(m_in.substr(nameStart, i - nameStart));
            std::size_t j = i;
            while (j < n && IsSpace(m_in[j]))
                ++j;
            if (j < n && m_in[j] == '=') {
                i = j + 1;
                while (i < n && IsSpace(m_in[i]))
                    ++i;
                if (i >= n)
                    return false;
                a.hasValue = true;
                if (m_in[i] == '"' || m_in[i] == '\'') {
                    const char q = m_in[i];
                    const std::size_t end = m_in.find(q, i + 1);
                    if (end == std::string_view::npos)
                        return false;
                    a.value = std::string(m_in.substr(i + 1, end - i - 1));
                    i = end + 1;
                } else {
                    const std::size_t start = i;
                    while (i < n && !IsSpace(m_in[i]) && m_in[i] != '>')
                        ++i;
                    a.value = std::string(m_in.substr(start, i - start));
                }
            }
            attrs.push_back(std::move(a));
        }
    }

    void EmitTag(const std::string& name, const std::vector<Attribute>& attrs, bool selfClosing)
    {
        m_out += "<" + name;
        std::vector<std::string> seen;
        for (const Attribute& a : attrs) {
            std::string an;
            for (char ch : a.name)
                if (NameChar(ch))
                    an.push_back(ch);
            if (an.empty() || Local(an).starts_with("on") || In(Local(an), {"srcdoc", "formaction"}) ||
                std::find(seen.begin(), seen.end(), an) != seen.end())
                continue;
            std::string value = DecodeCharacterReferences(a.value);
            const bool fetches = IsFetchingAttribute(name, an);
            if (In(Local(an), {"srcset", "imagesrcset"}))
                continue;  // the picture's src still shows it
            if (fetches || IsUrlAttribute(an)) {
                if (CompactUrl(value).starts_with("cid:")) {
                    const std::string_view id = std::string_view(value).substr(value.find(':') + 1);
                    const std::string url = m_cid ? m_cid(id, true) : std::string();
                    if (url.empty())
                        continue;
                    value = url;
                } else if (fetches) {
                    // Nothing is loaded from elsewhere: a part of the mail named by its location becomes its
                    // data: URL, any other address goes.
                    if (!IsEmbeddedUrl(value)) {
                        std::string url = m_cid ? m_cid(value, false) : std::string();
                        if (url.empty())
                            continue;
                        value = std::move(url);
                    }
                } else if (!IsAllowedUrl(value)) {
                    continue;
                }
            }
            if (IsStyleAttribute(an)) {
                // The value is written without its zero bytes: the style rules must see it as written, or a
                // name cut by them ("u\72l\0(") joins up behind the check.
                std::erase(value, '\0');
                if (!StyleIsSafe(value))
                    continue;
                value = ScrubCss(value, m_cssFilter);
            }
            seen.push_back(an);
            m_out += " " + an;
            if (a.hasValue)
                m_out += "=\"" + EscapeHtml(value) + "\"";
        }
        m_out += selfClosing ? " />" : ">";
    }

    static bool StyleIsSafe(std::string_view css)
    {
        const std::string s = Lower(css);
        return s.find("expression") == std::string::npos && s.find("javascript:") == std::string::npos &&
               s.find("vbscript:") == std::string::npos && s.find("-moz-binding") == std::string::npos &&
               s.find("behavior") == std::string::npos;
    }

    /// The content of a style element up to its end tag, with no '<' left to start markup and no address of
    /// elsewhere left to load.
    void StyleSheet()
    {
        const std::size_t end = FindEndTag("style", m_pos);
        std::string css(m_in.substr(m_pos, end - m_pos));
        std::erase(css, '\0');  // checked as it is written
        const std::string lower = Lower(css);
        if (lower.find("expression") == std::string::npos && lower.find("-moz-binding") == std::string::npos) {
            // '<' goes first, so that the sheet is checked as the browser reads it.
            std::replace(css.begin(), css.end(), '<', ' ');
            m_out += ScrubCss(css, m_cssFilter);
        }
        m_pos = end;  // the end tag itself is read as markup
    }

    /// The address a style sheet of the mail may load: a part of the mail (as its data: URL), a data: URL or a
    /// place in the page; empty for any other.
    std::string CssAddress(std::string_view url) const
    {
        const std::string compact = CompactUrl(url);
        if (compact.starts_with("cid:"))
            return m_cid ? m_cid(url.substr(url.find(':') + 1), true) : std::string();
        if (compact.starts_with("data:") || compact.starts_with("#"))
            return std::string(url);
        return m_cid ? m_cid(url, false) : std::string();
    }

    /// Skips everything up to and including the end tag of `name`.
    void SkipPast(const std::string& name)
    {
        const std::size_t end = FindEndTag(name, m_pos);
        if (end >= m_in.size()) {
            m_pos = m_in.size();
            return;
        }
        const std::size_t gt = m_in.find('>', end);
        m_pos = gt == std::string_view::npos ? m_in.size() : gt + 1;
    }

    /// Where "</name" (any case, then a blank, '/' or '>') begins at or after `from`; the input's end if never.
    std::size_t FindEndTag(const std::string& name, std::size_t from) const
    {
        for (std::size_t i = m_in.find("</", from); i != std::string_view::npos; i = m_in.find("</", i + 2)) {
            const std::size_t after = i + 2 + name.size();
            if (after > m_in.size())
                break;
            if (Lower(m_in.substr(i + 2, name.size())) == name &&
                (after == m_in.size() || IsSpace(m_in[after]) || m_in[after] == '/' || m_in[after] == '>'))
                return i;
        }
        return m_in.size();
    }

    std::string_view m_in;
    const CidResolver& m_cid;
    CssUrlFilter m_cssFilter;
    std::string m_out;
    std::size_t m_pos = 0;
};

}  // namespace

std::string ScrubHtml(std::string_view html, const CidResolver& resolveCid)
{
    return Scrubber(html, resolveCid).Run();
}

}  // namespace vt::msg
