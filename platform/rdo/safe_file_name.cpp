#include "rdo/safe_file_name.h"

#include "os/file_system.h"

namespace vt::rdo {
namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

}  // namespace

std::wstring SafeLeafName(std::wstring_view name)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (IsSeparator(name[i]))
            start = i + 1;
    std::wstring leaf(name.substr(start));
    for (wchar_t& c : leaf) {
        if (c < 0x20 || c == 0x7F || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' ||
            c == L'*')
            c = L'_';
    }
    while (!leaf.empty() && (leaf.back() == L'.' || leaf.back() == L' '))
        leaf.pop_back();
    while (!leaf.empty() && leaf.front() == L' ')
        leaf.erase(leaf.begin());
    if (leaf.empty() || leaf == L"." || leaf == L"..")
        return {};
    return leaf;
}

std::wstring ConfinedPath(const std::wstring& folder, std::wstring_view name)
{
    const std::wstring leaf = SafeLeafName(name);
    if (leaf.empty() || folder.empty())
        return {};
    return WithTrailingSeparator(folder) + leaf;
}

bool IsWritableTargetPath(const std::wstring& path)
{
    std::size_t begin = 0;
    std::wstring last;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            const std::wstring_view part(path.data() + begin, i - begin);
            if (part == L"..")
                return false;
            last.assign(part);
            begin = i + 1;
        }
    }
    return !last.empty() && SafeLeafName(last) == last;
}

}  // namespace vt::rdo
