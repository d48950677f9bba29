// The system's own text for the reason the last file operation of this thread failed.
#pragma once

#include <string>

namespace vt {

/// Any thread. The reason of the last failed system call on this thread ("Permission denied", "No space left
/// on device", ...); call it right after the failing operation. A generic text when the system gave no reason.
std::wstring LastSystemErrorText();

/// Any thread. Forgets the last reason, so that a later failure without one is not blamed on an old one.
void ClearLastSystemError();

}  // namespace vt
