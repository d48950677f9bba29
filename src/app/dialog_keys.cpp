/*
 * A char-hook filter that swallows Enter and Escape in a dialog; the dialog's escape id is cleared
 * as well.
 */
#include "app/dialog_keys.h"

#include <wx/dialog.h>

namespace vt {

bool DialogPreTranslateMessage(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
        return true;  // not skipped: the key ends here
    default:
        event.Skip();
        return false;
    }
}

void InstallDialogKeyFilter(wxDialog& dialog)
{
    dialog.Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) { DialogPreTranslateMessage(event); });
    // With no escape id, Escape closes nothing even if it gets past the hook.
    dialog.SetEscapeId(wxID_NONE);
}

}  // namespace vt
