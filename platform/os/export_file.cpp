#include "export_file.h"

#include "text_convert.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <filesystem>
#include <utility>
#include <stdio.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {
namespace {

namespace fs = std::filesystem;

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kBufferSize = 256 * 1024;

/// The hidden name of a file being written: these around 16 lower-case hexadecimal digits.
constexpr std::string_view kHiddenPrefix = ".vt";
constexpr std::string_view kHiddenSuffix = ".part";
constexpr std::size_t kHiddenDigits = 16;

/// A hidden name in the target's folder: a leading dot and a suffix no output file of this program has, so
/// it never meets a numbered mail file or an attachment's name.
std::string TempNameBeside(const std::string& target)
{
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    char digits[kHiddenDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(rng()));
    return folder + std::string(kHiddenPrefix) + digits + std::string(kHiddenSuffix);
}

/// Whether `name` is one TempNameBeside gives, exactly.
bool IsHiddenName(std::string_view name)
{
    if (name.size() != kHiddenPrefix.size() + kHiddenDigits + kHiddenSuffix.size() || !name.starts_with(kHiddenPrefix) ||
        !name.ends_with(kHiddenSuffix))
        return false;
    for (const char c : name.substr(kHiddenPrefix.size(), kHiddenDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

/// Whether a file made without a name (O_TMPFILE) can be given one later: through its /proc/self/fd entry.
bool UnnamedFilesWork()
{
#if defined(O_TMPFILE)
    static const bool works = ::access("/proc/self/fd", X_OK) == 0;
    return works;
#else
    return false;
#endif
}

/// The folder of `target` (as given, with its trailing slash), or "." for a bare name.
std::string FolderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
}

/// Gives the open file `fd`, made without a name, the name `path`; false with errno EEXIST when it is taken.
bool LinkUnnamed(int fd, const std::string& path)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

/// Puts `from` in place at `to` where nothing is there: false with errno EEXIST when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    // A second name for the file fails where the name is taken, as the rename above does.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A file system without either: the name is tested first (another writer could come between).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

ExportFile::~ExportFile()
{
    Discard();
}

std::size_t ExportFile::RemoveLeftovers(const std::wstring& folder)
{
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // A link or a folder of that name is nobody's hidden file: only plain files are ours.
        if (!IsHiddenName(it->path().filename().string()) || !it->is_regular_file(statError) ||
            it->is_symlink(statError))
            continue;
        std::error_code removeError;
        removed += fs::remove(it->path(), removeError) ? 1 : 0;
    }
    return removed;
}

std::wstring ExportFile::HiddenNameBeside(const std::wstring& target)
{
    return FromFsPath(fs::path(TempNameBeside(ToFsPath(target).string())));
}

void ExportFile::OpenInMemory()
{
    Discard();
    m_inMemory = true;
    m_failed = false;
    m_writeError.clear();
    m_bytes.clear();
}

std::string ExportFile::TakeBytes()
{
    std::string bytes = std::exchange(m_bytes, std::string());
    m_inMemory = false;
    return bytes;
}

bool ExportFile::WriteWhole(const std::wstring& path, std::string_view bytes, std::string& error)
{
    ExportFile out;
    if (!out.Open(path, Mode::Replace, error))
        return false;
    // One write from the bytes themselves, past the stream's buffer.
    std::setvbuf(out.m_file, nullptr, _IONBF, 0);
    out.Write(bytes);
    return out.Commit(error);
}

bool ExportFile::Open(const std::wstring& path, Mode mode, std::string& error)
{
    Discard();
    m_mode = mode;
    m_exists = false;
    m_failed = false;
    m_finished = false;
    m_writeError.clear();
    m_target = path;
    m_targetNative = ToFsPath(path).string();
    m_direct = false;
    auto refuse = [&](int err) {
        m_reason = std::strerror(err);
        error = "cannot create the file: " + m_reason;
        return false;
    };
    struct stat st {};
    if (::lstat(m_targetNative.c_str(), &st) == 0) {
        if (mode == Mode::CreateNew) {
            m_exists = true;
            return refuse(EEXIST);
        }
        if (S_ISDIR(st.st_mode))
            return refuse(EISDIR);
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
            const int fd = ::open(m_targetNative.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return refuse(errno);
            m_file = ::fdopen(fd, "wb");
            if (!m_file) {
                ::close(fd);
                return refuse(ENOMEM);
            }
            m_direct = true;
            return true;
        }
    }
    int fd = -1;
#if defined(O_TMPFILE)
    // Written without a name, the file gets its own at Commit, once whole: there is no hidden name to make, to
    // rename and to leave behind. Where the system cannot (another file system), it has a hidden name.
    if (UnnamedFilesWork()) {
        fd = ::open(FolderOf(m_targetNative).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
        m_unnamed = fd >= 0;
    }
#endif
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        m_writtenPath = TempNameBeside(m_targetNative);
        fd = ::open(m_writtenPath.c_str(), kCreateFlags, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        m_writtenPath.clear();
        return refuse(errno);
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        if (!m_unnamed)
            ::unlink(m_writtenPath.c_str());
        m_writtenPath.clear();
        m_unnamed = false;
        error = "cannot open the file for writing";
        return false;
    }
    std::setvbuf(m_file, nullptr, _IOFBF, kBufferSize);
    return true;
}

bool ExportFile::Write(const void* data, std::size_t size)
{
    if (m_inMemory) {
        m_bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    if (!m_file)
        return false;
    if (size && std::fwrite(data, 1, size, m_file) != size && !m_failed) {
        m_failed = true;
        m_writeError = std::strerror(errno);
    }
    return !m_failed;
}

bool ExportFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_inMemory) {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            return false;
        std::memcpy(m_bytes.data() + offset, data, size);
        return true;
    }
    if (!m_file || m_failed)
        return false;
    const bool ok = std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    (size == 0 || std::fwrite(data, 1, size, m_file) == size) && std::fseek(m_file, 0, SEEK_END) == 0;
    if (!ok) {
        m_failed = true;
        m_writeError = std::strerror(errno);
    }
    return ok;
}

bool ExportFile::Close(std::string& error)
{
    if (!m_file) {
        error = "the file is not open";
        return false;
    }
    errno = 0;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    int err = errno;
    // On the disk before it gets its name, when asked: a power loss then leaves the file whole or under no name.
    if (ok && !m_direct && m_waitForDisk && ::fdatasync(::fileno(m_file)) != 0) {
        ok = false;
        err = errno;
    }
    // A file without a name is kept open for the naming: its stream is closed (and says what it refused) all the
    // same.
    if (ok && m_unnamed && (m_unnamedFd = ::dup(::fileno(m_file))) < 0) {
        ok = false;
        err = errno;
    }
    if (std::fclose(m_file) != 0 && ok) {  // where network file systems and quotas report what they refused
        ok = false;
        err = errno;
    }
    m_file = nullptr;
    if (!ok || m_failed) {
        m_reason = m_failed && !m_writeError.empty() ? m_writeError : std::string(std::strerror(err ? err : EIO));
        error = "cannot write the file: " + m_reason;
        DropWritten();
        return false;
    }
    return true;
}

bool ExportFile::NameHidden(std::string& error)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_writtenPath = TempNameBeside(m_targetNative);
        if (LinkUnnamed(m_unnamedFd, m_writtenPath)) {
            ::close(m_unnamedFd);
            m_unnamedFd = -1;
            m_unnamed = false;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    m_reason = std::strerror(errno);
    error = "cannot write the file: " + m_reason;
    m_writtenPath.clear();
    DropWritten();
    return false;
}

void ExportFile::DropWritten()
{
    if (m_unnamedFd >= 0)
        ::close(m_unnamedFd);  // a file without a name is gone with its last descriptor
    m_unnamedFd = -1;
    m_unnamed = false;
    if (!m_writtenPath.empty())
        ::unlink(m_writtenPath.c_str());
    m_writtenPath.clear();
}

bool ExportFile::Finish(std::string& error)
{
    if (m_finished)
        return true;
    if (!Close(error) || (m_unnamed && !NameHidden(error)))
        return false;
    m_finished = true;
    return true;
}

std::wstring ExportFile::HiddenPath() const
{
    return m_writtenPath.empty() ? std::wstring() : FromFsPath(std::filesystem::path(m_writtenPath));
}

bool ExportFile::Commit(std::string& error)
{
    if (!m_finished && !Close(error))
        return false;
    m_finished = false;
    if (m_direct)
        return true;
    if (m_unnamed) {
        // The whole file gets its name in one step; a name that is taken is never written through.
        if (LinkUnnamed(m_unnamedFd, m_targetNative)) {
            ::close(m_unnamedFd);
            m_unnamedFd = -1;
            m_unnamed = false;
            return true;
        }
        if (errno != EEXIST || m_mode == Mode::CreateNew) {
            m_exists = errno == EEXIST;
            m_reason = std::strerror(errno);
            error = "cannot put the file in place: " + m_reason;
            DropWritten();
            return false;
        }
        // Something is there already: the file takes a hidden name and replaces it, below.
        if (!NameHidden(error))
            return false;
    }
    const bool placed = m_mode == Mode::Replace ? ::rename(m_writtenPath.c_str(), m_targetNative.c_str()) == 0
                                                : RenameNoReplace(m_writtenPath, m_targetNative);
    if (!placed) {
        m_exists = errno == EEXIST;
        m_reason = std::strerror(errno);
        error = "cannot put the file in place: " + m_reason;
        ::unlink(m_writtenPath.c_str());
        m_writtenPath.clear();
        return false;
    }
    m_writtenPath.clear();
    return true;
}

void ExportFile::Discard()
{
    m_inMemory = false;
    m_finished = false;
    m_bytes.clear();
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    DropWritten();
}

}  // namespace vt
