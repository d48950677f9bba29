// POSIX implementation of CBinaryFile and CFileMapping.
#include "binary_file.h"
#include "text_convert.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vt {
namespace {

// Converts the wide path to UTF-8 and retries open when a signal interrupts it; O_CLOEXEC keeps
// the descriptor from child processes, and mode 0644 matters only when O_CREAT creates the file.
int OpenPath(const std::wstring& path, int flags)
{
    const std::string native = ToUtf8(path);
    int fd;
    do {
        fd = ::open(native.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

CBinaryFile::~CBinaryFile()
{
    Close();
}

// The moved-from object is left closed with position 0, so its destructor closes nothing.
CBinaryFile::CBinaryFile(CBinaryFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_pos(std::exchange(other.m_pos, 0)),
      m_openedLength(std::exchange(other.m_openedLength, 0)), m_path(std::move(other.m_path))
{
}

CBinaryFile& CBinaryFile::operator=(CBinaryFile&& other) noexcept
{
    if (this != &other) {
        // The old descriptor is closed first so that taking over another one does not leak it.
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_pos = std::exchange(other.m_pos, 0);
        m_openedLength = std::exchange(other.m_openedLength, 0);
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool CBinaryFile::OpenRead(const std::wstring& path)
{
    Close();
    m_fd = OpenPath(path, O_RDONLY);
    if (m_fd < 0)
        return false;
    struct stat st {};
    // A folder can be opened read-only on POSIX, so fstat is what rejects it; its size is kept for
    // GetLengthWhenOpened.
    if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Close();
        return false;
    }
    m_path = path;
    m_pos = 0;
    m_openedLength = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool CBinaryFile::CreateWrite(const std::wstring& path)
{
    Close();
    m_fd = OpenPath(path, O_RDWR | O_CREAT | O_TRUNC);
    if (m_fd < 0)
        return false;
    m_path = path;
    m_pos = 0;
    return true;
}

bool CBinaryFile::OpenReadWrite(const std::wstring& path)
{
    Close();
    m_fd = OpenPath(path, O_RDWR);
    if (m_fd < 0)
        return false;
    m_path = path;
    m_pos = 0;
    return true;
}

bool CBinaryFile::Close()
{
    bool ok = true;
    // EINTR: the descriptor is gone all the same on this system, and closing it again could close another.
    if (m_fd >= 0 && ::close(m_fd) != 0 && errno != EINTR)
        ok = false;
    // errno is kept across the resets so that the caller reads close's reason; with nothing open
    // it is whatever it was before.
    const int err = errno;
    m_fd = -1;
    m_pos = 0;
    m_openedLength = 0;
    m_path.clear();
    errno = err;
    return ok;
}

std::uint64_t CBinaryFile::GetLength() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Only the stored position changes, with no system call: a position past the end is accepted,
// reads there return 0, and a write there extends the file.
bool CBinaryFile::Seek(std::uint64_t offset)
{
    if (m_fd < 0)
        return false;
    m_pos = offset;
    return true;
}

std::size_t CBinaryFile::Read(void* buffer, std::size_t size)
{
    std::size_t got = ReadAt(m_pos, buffer, size);
    m_pos += got;
    return got;
}

// pread may return fewer bytes than asked, so it loops until the count is reached, the end of the
// file is hit (0) or an error occurs; a short count means either. Example: for a 10-byte file,
// ReadAt(8, buf, 5) returns 2.
std::size_t CBinaryFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    if (m_fd < 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        ssize_t n = ::pread(m_fd, out + total, size - total, static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

bool CBinaryFile::Write(const void* data, std::size_t size)
{
    if (!WriteAt(m_pos, data, size))
        return false;
    // The position advances only after every byte is written; after a failure it stays put, even
    // though part of the data may already be in the file.
    m_pos += size;
    return true;
}

bool CBinaryFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    const auto* in = static_cast<const char*>(data);
    std::size_t total = 0;
    while (total < size) {
        // Short writes are continued from where they stopped; a return of 0 or an error other than
        // EINTR ends with false.
        ssize_t n = ::pwrite(m_fd, in + total, size - total, static_cast<off_t>(offset + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        total += static_cast<std::size_t>(n);
    }
    return true;
}

bool CBinaryFile::SetLength(std::uint64_t length)
{
    return m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(length)) == 0;
}

bool CBinaryFile::Flush()
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

void CBinaryFile::StartWriteBack()
{
#if defined(__linux__)
    if (m_fd >= 0)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // the whole file; pages under way are skipped
#endif
}

CFileMapping::~CFileMapping()
{
    Unmap();
}

bool CFileMapping::Map(const CBinaryFile& file)
{
    Unmap();
    const std::uint64_t size = file.GetLength();
    if (!file.IsOpen() || size == 0)
        return false;
    // The length is taken at mapping time; MAP_SHARED lets later changes by others show through,
    // and the mapping stays valid after the file is closed.
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, file.NativeHandle(), 0);
    if (p == MAP_FAILED)
        return false;
    m_data = static_cast<const std::uint8_t*>(p);
    m_size = size;
    return true;
}

void CFileMapping::Unmap()
{
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), static_cast<std::size_t>(m_size));
    m_data = nullptr;
    m_size = 0;
}

}  // namespace vt
