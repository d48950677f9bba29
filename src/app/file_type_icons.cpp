/*
 * Keeps one process-wide 16 x 16 image list and a map from lower-cased extension to image index.
 * Each extension's picture is added once, and later names with that extension reuse its index. The
 * `small` flag is accepted but changes nothing.
 */
#include "app/file_type_icons.h"

#include "res/app_art.h"

#include <cwctype>
#include <map>

namespace vt {
namespace {

struct IconCache {
    wxImageList list{16, 16, true, 0};
    std::map<std::wstring, int> byKind;
};

IconCache& Cache()
{
    // Lives to the end of the process: its bitmaps must not be released after the toolkit has shut down.
    static IconCache* cache = new IconCache;
    return *cache;
}

std::wstring ExtensionOf(const std::wstring& fileName)
{
    const auto dot = fileName.find_last_of(L'.');
    const auto slash = fileName.find_last_of(L"/\\");
    // A dot before the last slash belongs to a folder: "dir.x/readme" has no extension and maps to
    // the empty key.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    std::wstring ext = fileName.substr(dot + 1);
    for (auto& c : ext)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext;
}

}  // namespace

wxImageList* CUseShGetFileInfo::GetSystemImageList(bool)
{
    auto& cache = Cache();
    // The picture for names without an extension goes in first, so it is index 0.
    if (cache.list.GetImageCount() == 0)
        cache.byKind[L""] = cache.list.Add(art::FileTypeImage(L""));
    return &cache.list;
}

int CUseShGetFileInfo::GetIconIndex(const std::wstring& fileName, bool small)
{
    GetSystemImageList(small);
    auto& cache = Cache();
    const std::wstring ext = ExtensionOf(fileName);
    auto it = cache.byKind.find(ext);
    if (it != cache.byKind.end())
        return it->second;
    const int index = cache.list.Add(art::FileTypeImage(ext));
    cache.byKind[ext] = index;
    return index;
}

}  // namespace vt
