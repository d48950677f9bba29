// EncodeAddressField: one pass over the raw list, split at the commas, colons and semicolons that stand outside
// quoted strings, comments and angle brackets.
#include "mailbox/address_field.h"

#include "cdo/header_text.h"
#include "mailbox/mime_composer.h"

#include <cstring>

namespace vt {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

/// Walks `s` and calls `at(i)` for every byte that stands outside quoted strings, comments and (unless
/// `intoAngles`) angle brackets; a true result stops the walk. Returns the stopping index or npos.
template <typename At>
std::size_t WalkTopLevel(std::string_view s, bool intoAngles, At at)
{
    bool quoted = false;
    int comment = 0;
    bool angle = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((quoted || comment > 0) && c == '\\') {
            ++i;   // a quoted pair
        } else if (quoted) {
            quoted = c != '"';
        } else if (comment > 0) {
            comment += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (angle) {
            angle = c != '>';
        } else {
            if (at(i))
                return i;
            angle = !intoAngles && c == '<';
        }
    }
    return std::string_view::npos;
}

/// The text of a display phrase: quoted strings without their quotes and escapes, then encoded words decoded.
std::wstring PhraseText(std::string_view phrase)
{
    std::string bare;
    bare.reserve(phrase.size());
    bool quoted = false;
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        const char c = phrase[i];
        if (quoted && c == '\\' && i + 1 < phrase.size())
            bare.push_back(phrase[++i]);
        else if (c == '"')
            quoted = !quoted;
        else
            bare.push_back(c);
    }
    return DecodeHeaderText(bare);
}

bool IsAtomText(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')
           || (c < 0x80 && c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", static_cast<char>(c)) != nullptr);
}

/// A display name as a phrase: atoms as they are, other printable ASCII quoted, anything else one encoded word.
std::string PhraseOf(const std::wstring& name)
{
    bool atoms = name.find(L"=?") == std::wstring::npos;
    for (wchar_t c : name) {
        if (c < 0x20 || c > 0x7E)
            return MakeEncodedWord(name);
        atoms = atoms && (c == L' ' || IsAtomText(c));
    }
    std::string phrase;
    if (atoms) {
        for (wchar_t c : name) phrase.push_back(static_cast<char>(c));
        return phrase;
    }
    phrase.push_back('"');
    for (wchar_t c : name) {
        if (c == L'"' || c == L'\\')
            phrase.push_back('\\');
        phrase.push_back(static_cast<char>(c));
    }
    phrase.push_back('"');
    return phrase;
}

/// One list member: "phrase <address>" with the phrase written again, anything else as it stands.
std::string MemberOf(std::string_view member)
{
    const std::size_t angle = WalkTopLevel(member, false, [&](std::size_t i) { return member[i] == '<'; });
    if (angle == std::string_view::npos)
        return std::string(member);
    const std::wstring name = PhraseText(member.substr(0, angle));
    const std::string address(member.substr(angle));
    return name.empty() ? address : PhraseOf(name) + " " + address;
}

}  // namespace

std::string EncodeAddressField(std::string_view raw)
{
    const std::string unfolded = UnfoldHeaderValue(raw);
    const std::string_view s = unfolded;

    std::string out;
    std::size_t start = 0;
    bool inGroup = false;
    const char* separator = "";   // what goes before the next member or group name
    const auto take = [&](std::size_t end, char delimiter) {
        const std::string_view member = Trim(s.substr(start, end - start));
        start = end + 1;
        if (delimiter == ':' && !inGroup) {   // a group's name
            out += separator + PhraseOf(PhraseText(member)) + ":";
            separator = " ";
            inGroup = true;
            return;
        }
        if (!member.empty()) {
            out += separator + MemberOf(member);
            separator = ", ";
        }
        if (delimiter == ';') {
            // Closes a group; between plain members (as some mailers write lists) it stays as it stands.
            out += ';';
            separator = inGroup ? ", " : " ";
            inGroup = false;
        }
    };
    WalkTopLevel(s, false, [&](std::size_t i) {
        if (s[i] == ',' || s[i] == ';' || (s[i] == ':' && !inGroup))
            take(i, s[i]);
        return false;
    });
    take(s.size(), ',');
    return out;
}

}  // namespace vt
