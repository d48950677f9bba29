// The program's message boxes, and the function type through which windows show them.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace vt {

/// Shows a modal message box: text, caption, wx style flags (wxOK, wxYES_NO, wxICON_*), owner (may be null).
/// Returns the wx answer (wxOK, wxYES, wxNO). UI thread only.
using MessageBoxFn = std::function<int(const std::wstring& text, const std::wstring& caption, long style,
                                       wxWindow* owner)>;

/// The real message box (wxMessageBox). UI thread only.
int ShowMessageBox(const std::wstring& text, const std::wstring& caption, long style, wxWindow* owner);

/// Opens a web address, a mail address or a file with the system's default program. Any thread.
using ShellOpenFn = std::function<bool(const std::wstring& target)>;

}  // namespace vt
