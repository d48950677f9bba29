// File names taken from mails, made safe to write inside a folder the program chose.
#pragma once

#include <string>
#include <string_view>

namespace vt::rdo {

/// The longest name SafeLeafName gives, in UTF-8 bytes: room is left for a number that keeps it apart from a
/// name already taken (NumberedName), within the 255 bytes file systems allow.
constexpr std::size_t kMaxLeafBytes = 240;

/// Any thread. The last component of `name` (after any '/' or '\\'), with control characters and the characters
/// that no file system accepts (<>:"|?*) replaced by '_', direction controls (U+200E, U+200F, U+202A to U+202E,
/// U+2066 to U+2069, U+061C) dropped, leading blanks and trailing dots and blanks removed, cut to
/// kMaxLeafBytes keeping its extension, and a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without
/// an extension) given a leading '_'. Empty when nothing usable is left, or when the result would be "." or "..".
std::wstring SafeLeafName(std::wstring_view name);

/// Any thread. True when the part of `leaf` before its first dot (blanks at its end ignored) is a device name.
bool IsDeviceName(std::wstring_view leaf);

/// Any thread. `leaf` with " (n)" before its extension: "a.txt" -> "a (2).txt".
std::wstring NumberedName(const std::wstring& leaf, unsigned n);

/// Any thread. `folder` joined with the safe leaf of `name`; empty when the name is refused.
std::wstring ConfinedPath(const std::wstring& folder, std::wstring_view name);

/// Any thread. True when `path` names a file that may be written: it has a non-empty last component that is its
/// own safe leaf, and no component is "..".
bool IsWritableTargetPath(const std::wstring& path);

}  // namespace vt::rdo
