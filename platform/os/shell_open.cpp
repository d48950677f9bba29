/*
 * Sends http:, https: and mailto: targets to wxWidgets' default browser and everything else to the
 * default application.
 */
#include "shell_open.h"

#include <wx/utils.h>

namespace vt {

bool ShellOpen(const std::wstring& target)
{
    const wxString what(target.c_str());
    // The prefix test is case-sensitive, so "HTTPS:" goes to the default application.
    if (what.StartsWith("http:") || what.StartsWith("https:") || what.StartsWith("mailto:"))
        return wxLaunchDefaultBrowser(what);
    return wxLaunchDefaultApplication(what);
}

}  // namespace vt
