/*
 * Turns a file name taken from a mail into a single leaf that can be written inside a chosen
 * folder, and checks paths against the same rules. SafeLeafName drops everything up to the last
 * separator, replaces or drops unsafe characters, and trims. It then cuts the name to
 * kMaxLeafBytes of UTF-8 while keeping a short extension, and prefixes device names with '_'.
 * NumberedName and ConfinedPath build on that leaf. IsWritableTargetPath accepts a path only when
 * SafeLeafName would leave its last part unchanged.
 */
#include "rdo/safe_file_name.h"

#include "os/file_system.h"
#include "os/text_convert.h"

#include <algorithm>
#include <cwctype>

namespace vt::rdo {
namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

bool IsDirectionControl(wchar_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x061C;
}

std::size_t Utf8Size(std::wstring_view s)
{
    // Sizes are measured in UTF-8 because the limit is counted in UTF-8 bytes, not in wide
    // characters.
    return ToUtf8(s).size();
}

/// The extension kept when a name is cut: the last dot and what follows, when short and plain.
std::wstring_view ExtensionToKeep(std::wstring_view leaf)
{
    const std::size_t dot = leaf.rfind(L'.');
    // No extension is kept for a name without a dot, for a name whose last dot is its first
    // character (".profile"), or for an extension longer than 16 characters including the dot.
    if (dot == std::wstring_view::npos || dot == 0 || leaf.size() - dot > 16)
        return {};
    return leaf.substr(dot);
}

std::wstring CutToBytes(std::wstring leaf, std::size_t maxBytes)
{
    if (Utf8Size(leaf) <= maxBytes)
        return leaf;
    const std::wstring ext(ExtensionToKeep(leaf));
    std::wstring base = leaf.substr(0, leaf.size() - ext.size());
    // When the extension alone exceeds maxBytes, the budget is 0 and only the extension remains.
    const std::size_t budget = maxBytes > Utf8Size(ext) ? maxBytes - Utf8Size(ext) : 0;
    // Whole characters only (a wide character is one code point here).
    std::size_t bytes = 0, keep = 0;
    // Example: 300 'a' followed by ".txt": the extension takes 4 bytes, leaving a budget of 236,
    // so 236 'a' are kept and the result is 240 bytes.
    for (; keep < base.size(); ++keep) {
        const std::size_t n = Utf8Size(std::wstring_view(&base[keep], 1));
        if (bytes + n > budget)
            break;
        bytes += n;
    }
    base.resize(keep);
    // Dots and blanks left at the cut are removed, so none sit just before the extension or end
    // the name.
    while (!base.empty() && (base.back() == L'.' || base.back() == L' '))
        base.pop_back();
    return base + ext;
}

}  // namespace

bool IsDeviceName(std::wstring_view leaf)
{
    // The stem ends at the first dot, so "nul.tar.gz" is checked as "NUL".
    std::wstring stem(leaf.substr(0, std::min(leaf.find(L'.'), leaf.size())));
    // Trailing blanks are ignored: "com1 .txt" has stem "COM1" and counts as a device.
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
        stem == L"CONOUT$")
        return true;
    // COM and LPT count only with exactly one more character, a digit 1 to 9 or one of the three
    // further characters listed; "COM0" and "COM10" are not devices.
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           ((stem[3] >= L'1' && stem[3] <= L'9') || stem[3] == 0xB9 || stem[3] == 0xB2 || stem[3] == 0xB3);
}

std::wstring SafeLeafName(std::wstring_view name)
{
    std::size_t start = 0;
    // Only the text after the last '/' or '\' is kept: "..\x\report.pdf" becomes "report.pdf".
    for (std::size_t i = 0; i < name.size(); ++i)
        if (IsSeparator(name[i]))
            start = i + 1;
    std::wstring leaf;
    leaf.reserve(name.size() - start);
    for (wchar_t c : name.substr(start)) {
        if (IsDirectionControl(c))
            continue;
        if (c < 0x20 || c == 0x7F || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' ||
            c == L'*')
            c = L'_';
        leaf.push_back(c);
    }
    auto trim = [](std::wstring& s) {
        while (!s.empty() && (s.back() == L'.' || s.back() == L' '))
            s.pop_back();
        std::size_t lead = 0;
        while (lead < s.size() && s[lead] == L' ')
            ++lead;
        s.erase(0, lead);
    };
    trim(leaf);
    if (leaf.empty() || leaf == L"." || leaf == L"..")
        return {};
    // The trim and the empty check run again on the cut name.
    leaf = CutToBytes(std::move(leaf), kMaxLeafBytes);
    trim(leaf);
    if (leaf.empty())
        return {};
    // The device check runs last, on the final name: "CON.txt" becomes "_CON.txt".
    if (IsDeviceName(leaf))
        leaf.insert(leaf.begin(), L'_');
    return leaf;
}

std::wstring NumberedName(const std::wstring& leaf, unsigned n)
{
    const std::wstring ext(ExtensionToKeep(leaf));
    // A name with no kept extension gets the number at its end: ".profile" with 2 becomes
    // ".profile (2)".
    return leaf.substr(0, leaf.size() - ext.size()) + L" (" + std::to_wstring(n) + L")" + ext;
}

std::wstring ConfinedPath(const std::wstring& folder, std::wstring_view name)
{
    const std::wstring leaf = SafeLeafName(name);
    // An empty folder is refused too, so the result is never a bare leaf.
    if (leaf.empty() || folder.empty())
        return {};
    return WithTrailingSeparator(folder) + leaf;
}

bool IsWritableTargetPath(const std::wstring& path)
{
    std::size_t begin = 0;
    std::wstring last;
    // The loop runs one step past the end so that the final component is handled like the others;
    // both '/' and '\' split components.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            const std::wstring_view part(path.data() + begin, i - begin);
            if (part == L"..")
                return false;
            last.assign(part);
            begin = i + 1;
        }
    }
    // A path ending in a separator has an empty last part and is refused; "out/CON" is refused
    // because its safe leaf is "_CON".
    return !last.empty() && SafeLeafName(last) == last;
}

}  // namespace vt::rdo
