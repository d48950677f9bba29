/*
 * Thin wrappers over std::filesystem and POSIX calls for checking, creating and deleting files and
 * folders, splitting paths and making temporary names. Errors come back as error codes, so a
 * failure becomes false or an empty string instead of an exception.
 */
#include "file_system.h"
#include "text_convert.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vt {

bool FileExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(ToFsPath(path), ec);
}

bool FolderExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(ToFsPath(path), ec);
}

bool CreateFolder(const std::wstring& path, std::string* reason)
{
    std::error_code ec;
    // create_directory gives false with no error code when the folder is already there, so the
    // reason is then empty.
    const bool made = fs::create_directory(ToFsPath(path), ec);
    if (reason)
        *reason = ec ? ec.message() : std::string();
    return made;
}

bool CreateFolderTree(const std::wstring& path)
{
    std::error_code ec;
    fs::create_directories(ToFsPath(path), ec);
    return FolderExists(path);
}

bool DeleteFileAt(const std::wstring& path)
{
#ifndef _WIN32
    // unlink never removes a folder, and it is one call instead of two: temporary files are deleted by the
    // hundred thousand.
    return ::unlink(ToFsPath(path).c_str()) == 0;
#else
    std::error_code ec;
    const fs::path p = ToFsPath(path);
    // symlink_status does not follow links, so a link to a folder is removed, while a real folder
    // is refused.
    return !fs::is_directory(fs::symlink_status(p, ec)) && fs::remove(p, ec);
#endif
}

bool RemoveFolder(const std::wstring& path)
{
    std::error_code ec;
    const fs::path p = ToFsPath(path);
    return fs::is_directory(fs::symlink_status(p, ec)) && fs::remove(p, ec);
}

std::wstring SystemTempFolder()
{
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec)
        return L"";
    return WithTrailingSeparator(FromFsPath(p));
}

bool IsPathSeparator(wchar_t c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == L'/';
#endif
}

std::wstring FileNameOf(const std::wstring& path)
{
    std::size_t i = path.size();
    while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
    return path.substr(i);
}

std::wstring ExecutableFolder()
{
#ifdef _WIN32
    return L"";
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return L"";
    return WithTrailingSeparator(FromFsPath(exe.parent_path()));
#endif
}

std::wstring WithTrailingSeparator(const std::wstring& path)
{
    if (path.empty() || path.back() == kPathSeparator || path.back() == L'/')
        return path;
    return path + kPathSeparator;
}

void DeleteFolderContents(const std::wstring& folder)
{
    std::error_code ec;
    const fs::path root = ToFsPath(folder);
    // A folder that cannot be opened is left alone; a failing step of the walk ends it, while an
    // entry that cannot be removed is skipped.
    fs::directory_iterator it(root, ec), end;
    if (ec)
        return;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path entry = it->path();
        std::error_code entryEc;
        // A link to a folder is removed as a link; nothing outside the folder is followed.
        if (fs::is_directory(fs::symlink_status(entry, entryEc))) {
            // Contents go first, since remove fails on a folder that is not empty.
            DeleteFolderContents(FromFsPath(entry));
            fs::remove(entry, entryEc);
        } else {
            fs::remove(entry, entryEc);
        }
    }
}

std::wstring MakeTempFileName(const std::wstring& folder, const std::wstring& extension)
{
    // Seeded from the clock so that runs start at different names.
    static std::atomic<unsigned> counter{static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count())};
    const std::wstring base = WithTrailingSeparator(folder);
    for (int attempt = 0; attempt < 65536; ++attempt) {
        wchar_t digits[16];
        // Only the low 16 bits are used, at most four hex digits: counter 0x1A2B3 gives
        // "TmpA2B3.tmp", and 65536 attempts try each value once.
        std::swprintf(digits, 16, L"%X", counter.fetch_add(1) & 0xFFFFu);
        const std::wstring tmpName = base + L"Tmp" + digits + L".tmp";
#ifdef _WIN32
        FILE* f = _wfopen(tmpName.c_str(), L"wx");
        if (!f) {
            // A taken name fails here too, so only a missing folder ends the search; an empty
            // folder means the current one.
            if (!FolderExists(folder.empty() ? L"." : folder))
                return L"";
            continue;
        }
        fclose(f);
#else
        int fd = ::open(ToUtf8(tmpName).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            // O_EXCL makes a taken name fail with EEXIST; any other error means the folder cannot
            // take files.
            if (errno == EEXIST)
                continue;
            return L"";
        }
        ::close(fd);
#endif
        DeleteFileAt(tmpName);
        // The probe file is deleted and only its name is kept: "TmpA2B3" plus `extension`.
        return tmpName.substr(0, tmpName.size() - 4) + extension;
    }
    return L"";
}

}  // namespace vt
