/*
 * Decides whether a preview address is local with a prefix test that ignores case; an empty
 * address counts as local.
 */
#include "web/webview_lockdown.h"

#include <cwctype>
#include <string_view>

namespace vt {

bool IsLocalPreviewAddress(const wchar_t* url)
{
    if (!url)
        return false;
    const std::wstring_view text(url);
    const auto startsWith = [text](std::wstring_view prefix) {
        if (text.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i]))
                return false;
        return true;
    };
    return text.empty() || startsWith(L"file:") || startsWith(L"about:") || startsWith(L"data:");
}

}  // namespace vt
