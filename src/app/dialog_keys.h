// The key filter shared by the program's dialogs: Enter and Escape do nothing.
#pragma once

class wxDialog;
class wxKeyEvent;

namespace vt {

/// UI thread only. Installs DialogPreTranslateMessage on `dialog`: Enter and Escape never press a button,
/// close the dialog or reach a control; every other key goes on as usual.
void InstallDialogKeyFilter(wxDialog& dialog);

/// The filter itself (a char-hook handler): swallows Enter, keypad Enter and Escape, skips everything else.
/// Returns true when the key was swallowed.
bool DialogPreTranslateMessage(wxKeyEvent& event);

}  // namespace vt
