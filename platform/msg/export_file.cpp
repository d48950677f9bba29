/*
 * Writes export files so that a finished file appears whole and no write ever follows a link, or
 * gathers the bytes in memory to be written later in one call. Open creates either the target
 * itself exclusively (CreateNew) or a temporary file beside it (Replace). Write and WriteAt fill a
 * buffered stream and record the first failure. Commit flushes and closes, then either renames the
 * temporary file onto the target or removes what was written. Discard, which Open and the
 * destructor both call first, drops anything not committed.
 */
#include "msg/export_file.h"

#include "os/text_convert.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace vt::msg {
namespace {

// O_CREAT with O_EXCL refuses any existing name, and O_NOFOLLOW refuses a link as the last
// component, so a file is only ever created new and is never written through a link.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kBufferSize = 256 * 1024;

// The name stays in the target's folder so the later rename does not have to cross file systems; a
// target with no '/' gets a bare name in the current folder.
std::string TempNameBeside(const std::string& target)
{
    // Each thread has its own generator, seeded once, so threads never share its state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    char suffix[32];
    // ".vt" plus 16 hex digits plus ".part" is 24 characters, which fits the 32-byte buffer.
    std::snprintf(suffix, sizeof suffix, ".vt%016llx.part", static_cast<unsigned long long>(rng()));
    return folder + suffix;
}

}  // namespace

ExportFile::~ExportFile()
{
    Discard();
}

void ExportFile::OpenInMemory()
{
    Discard();
    m_inMemory = true;
    m_failed = false;
    m_writeError.clear();
    m_bytes.clear();
}

// After this the object is neither in memory mode nor open on a file, so a later Write returns
// false.
std::string ExportFile::TakeBytes()
{
    std::string bytes = std::exchange(m_bytes, std::string());
    m_inMemory = false;
    return bytes;
}

bool ExportFile::WriteWhole(const std::wstring& path, std::string_view bytes, std::string& error)
{
    ExportFile out;
    // Only a taken name falls back to Replace; any other failure is returned as it is.
    if (!out.Open(path, Mode::CreateNew, error)) {
        if (!out.AlreadyExists())
            return false;
        // Clears the first failure's message so it does not survive a successful second Open.
        error.clear();
        if (!out.Open(path, Mode::Replace, error))
            return false;
    }
    // One write from the bytes themselves, past the stream's buffer.
    std::setvbuf(out.m_file, nullptr, _IONBF, 0);
    // The result is not checked here because Write records a failure and Commit then reports it.
    out.Write(bytes);
    return out.Commit(error);
}

bool ExportFile::Open(const std::wstring& path, Mode mode, std::string& error)
{
    Discard();
    m_mode = mode;
    m_exists = false;
    m_failed = false;
    m_writeError.clear();
    m_target = path;
    m_targetNative = ToFsPath(path).string();
    int fd = -1;
    if (mode == Mode::CreateNew) {
        fd = ::open(m_targetNative.c_str(), kCreateFlags, 0644);
        if (fd < 0) {
            // O_NOFOLLOW reports a link at the target as ELOOP, so a link counts as a taken name
            // too.
            m_exists = errno == EEXIST || errno == ELOOP;
            error = std::string("cannot create the file: ") + std::strerror(errno);
            return false;
        }
        // Set only after the file has been created, so a failed open never unlinks a file that was
        // already at the target.
        m_writtenPath = m_targetNative;
    } else {
        // At most 16 temporary names are tried, and only a name clash (EEXIST) leads to another
        // try.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            m_writtenPath = TempNameBeside(m_targetNative);
            fd = ::open(m_writtenPath.c_str(), kCreateFlags, 0644);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            error = std::string("cannot create the file: ") + std::strerror(errno);
            return false;
        }
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        ::unlink(m_writtenPath.c_str());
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
    // Only the first failure's message is kept; from then on every call returns false.
    if (size && std::fwrite(data, 1, size, m_file) != size && !m_failed) {
        m_failed = true;
        m_writeError = std::strerror(errno);
    }
    return !m_failed;
}

bool ExportFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_inMemory) {
        // Only bytes already gathered may be overwritten. Comparing against size - offset cannot
        // overflow: with 10 bytes gathered, offset 8 and size 3, the check is 3 > 2, so the call
        // is refused.
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            return false;
        std::memcpy(m_bytes.data() + offset, data, size);
        return true;
    }
    if (!m_file || m_failed)
        return false;
    // Seeks back to the end so that the next Write appends.
    const bool ok = std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    (size == 0 || std::fwrite(data, 1, size, m_file) == size) && std::fseek(m_file, 0, SEEK_END) == 0;
    if (!ok) {
        m_failed = true;
        m_writeError = std::strerror(errno);
    }
    return ok;
}

bool ExportFile::Commit(std::string& error)
{
    if (!m_file) {
        error = "the file is not open";
        return false;
    }
    const bool flushed = std::fflush(m_file) == 0 && !std::ferror(m_file);
    // errno from the flush is saved before fclose can change it.
    const int savedErrno = errno;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    // In CreateNew mode the removed file is the target itself, which this object created.
    if (!flushed || !closed || m_failed) {
        error = std::string("cannot write the file: ") + std::strerror(flushed ? errno : savedErrno);
        ::unlink(m_writtenPath.c_str());
        m_writtenPath.clear();
        return false;
    }
    // rename replaces whatever is at the target, a link included, in one step, so readers see
    // either the old file or the new one.
    if (m_mode == Mode::Replace && ::rename(m_writtenPath.c_str(), m_targetNative.c_str()) != 0) {
        error = std::string("cannot put the file in place: ") + std::strerror(errno);
        ::unlink(m_writtenPath.c_str());
        m_writtenPath.clear();
        return false;
    }
    // Cleared so that Discard, run by the destructor, does not unlink the committed file.
    m_writtenPath.clear();
    return true;
}

void ExportFile::Discard()
{
    m_inMemory = false;
    m_bytes.clear();
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_writtenPath.empty()) {
        ::unlink(m_writtenPath.c_str());
        m_writtenPath.clear();
    }
}

}  // namespace vt::msg
