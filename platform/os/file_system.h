// Folders, file existence, the system's temporary folder and unique temporary names.
#pragma once

#include <string>
#include <vector>

namespace vt {

bool FileExists(const std::wstring& path);     ///< a file or a folder
bool FolderExists(const std::wstring& path);
/// Creates one folder; false when it exists already or cannot be made, with the system's reason in `*reason`
/// when one is given (empty when there was none).
bool CreateFolder(const std::wstring& path, std::string* reason = nullptr);
/// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateFolderTree(const std::wstring& path);
bool DeleteFileAt(const std::wstring& path);
bool RemoveFolder(const std::wstring& path);   ///< an empty folder only
/// The system's temporary folder, with a trailing separator.
std::wstring SystemTempFolder();
/// The folder of the running executable, with a trailing separator.
std::wstring ExecutableFolder();
/// `path` with a trailing separator added when it has none (an empty path stays empty).
std::wstring WithTrailingSeparator(const std::wstring& path);
/// Whether `c` separates a path's folders: '/' and, on Windows, '\\' too.
bool IsPathSeparator(wchar_t c);
/// The last part of `path` (after its last separator); all of it when it has none.
std::wstring FileNameOf(const std::wstring& path);

/// Deletes every file and sub-folder below `folder` (with or without a trailing separator); the folder stays.
/// Whatever cannot be deleted stays, and the walk goes on. A missing folder is left alone.
void DeleteFolderContents(const std::wstring& folder);

/// The temporary-name rule: creates "Tmp" + hexadecimal digits + ".tmp" exclusively in `folder`,
/// deletes it at once and returns the name with ".tmp" replaced by `extension` (".eml", ".mht", ...).
/// Empty when no file can be created in the folder.
std::wstring MakeTempFileName(const std::wstring& folder, const std::wstring& extension);

}  // namespace vt
