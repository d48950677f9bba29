// Locks a web view down for showing mail: no scripts, no network navigation, no context menu, no system keys.
#pragma once

class wxWebView;

namespace vt {

/// UI thread only. Switches scripts off, vetoes every navigation that is not to a local file, about: or data:
/// page, turns the history and the context menu off, and drops right-button presses and system-key presses
/// (keys held with Alt, and F10) inside the view. Returns 1 when the engine's script switch was reached.
int LockDownWebView(wxWebView& view);

/// Any thread. True for addresses the preview may navigate to itself: file:, about: and data: pages.
bool IsLocalPreviewAddress(const wchar_t* url);

}  // namespace vt
