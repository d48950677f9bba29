// A binary file opened for reading (others may read and write it) or created for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

/// One open file handle with its own position. Not for concurrent use of one object.
class CBinaryFile {
public:
    CBinaryFile() = default;
    ~CBinaryFile();
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;
    CBinaryFile(CBinaryFile&& other) noexcept;
    CBinaryFile& operator=(CBinaryFile&& other) noexcept;

    /// Opens an existing file read-only; other openers may read and write it.
    bool OpenRead(const std::wstring& path);
    /// Creates the file, or truncates an existing one, for reading and writing.
    bool CreateWrite(const std::wstring& path);
    /// Opens an existing file for reading and writing without truncating it.
    bool OpenReadWrite(const std::wstring& path);
    /// Closes the file; false when the system reports an error on closing (network file systems and quotas
    /// report refused writes there), with the reason in errno. True when nothing was open.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::wstring& GetFilePath() const { return m_path; }

    /// Current length in bytes (0 when not open or on error).
    std::uint64_t GetLength() const;
    /// The length OpenRead found (no further call to the system): for files nobody else writes.
    std::uint64_t GetLengthWhenOpened() const { return m_openedLength; }
    /// Moves the position to `offset` from the beginning.
    bool Seek(std::uint64_t offset);
    std::uint64_t GetPosition() const { return m_pos; }
    /// Reads up to `size` bytes at the position and advances it; returns the count read (0 at end or error).
    std::size_t Read(void* buffer, std::size_t size);
    /// Reads up to `size` bytes at `offset` without moving the position.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
    /// Writes all `size` bytes at the position and advances it.
    bool Write(const void* data, std::size_t size);
    /// Writes all `size` bytes at `offset` without moving the position.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    /// Cuts or extends the file to `length` bytes.
    bool SetLength(std::uint64_t length);
    bool Flush();
    /// Asks the system to start writing what was written so far to the disk, without waiting for it, so that
    /// a later Flush has less left to wait for. Does nothing where the system offers no such call.
    void StartWriteBack();

    /// The native descriptor (POSIX) for platform code; -1 when closed.
    int NativeHandle() const { return m_fd; }

private:
    int m_fd = -1;
    std::uint64_t m_pos = 0;
    std::uint64_t m_openedLength = 0;
    std::wstring m_path;
};

/// A read-only mapping of a whole open file, released on destruction.
class CFileMapping {
public:
    CFileMapping() = default;
    ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    /// Maps the whole file; false for an empty file or when the system refuses.
    bool Map(const CBinaryFile& file);
    void Unmap();
    const std::uint8_t* Data() const { return m_data; }
    std::uint64_t Size() const { return m_size; }

private:
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
};

}  // namespace vt
