// File names taken from mails, made safe to write inside a folder the program chose.
#pragma once

#include <string>
#include <string_view>

namespace vt::rdo {

/// Any thread. The last component of `name` (after any '/' or '\\'), with control characters and the characters
/// that no file system accepts (<>:"|?*) replaced by '_' and trailing dots and blanks removed. Empty when
/// nothing usable is left, or when the result would be "." or "..".
std::wstring SafeLeafName(std::wstring_view name);

/// Any thread. `folder` joined with the safe leaf of `name`; empty when the name is refused.
std::wstring ConfinedPath(const std::wstring& folder, std::wstring_view name);

/// Any thread. True when `path` names a file that may be written: it has a non-empty last component that is its
/// own safe leaf, and no component is "..".
bool IsWritableTargetPath(const std::wstring& path);

}  // namespace vt::rdo
