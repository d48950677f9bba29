// Opening a file with its default program, or a web address in the default browser.
#pragma once

#include <string>

namespace vt {

/// Any thread. "http:", "https:" and "mailto:" targets go to the browser or mail program,
/// anything else is opened as a file. False when nothing could be started.
bool ShellOpen(const std::wstring& target);

}  // namespace vt
