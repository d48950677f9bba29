/*
 * Shows a modal message box by handing the wide texts to wxMessageBox.
 */
#include "app/message_box.h"

#include <wx/msgdlg.h>

namespace vt {

int ShowMessageBox(const std::wstring& text, const std::wstring& caption, long style, wxWindow* owner)
{
    return wxMessageBox(wxString(text.c_str()), wxString(caption.c_str()), style, owner);
}

}  // namespace vt
