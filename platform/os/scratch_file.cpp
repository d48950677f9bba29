/*
 * Keeps one temporary file at folder + number + extension and rewrites it in place for each use.
 * Begin resets the write position to zero, Append writes at that position, and End cuts off
 * whatever a longer earlier use left beyond it. m_written counts the bytes of the contents begun,
 * m_length tracks the open file's length, and m_made records that this object's file sits at
 * m_path. HandOver and Renumber move the object on to another number's path.
 */
#include "os/scratch_file.h"

#include "os/file_system.h"
#include "os/text_convert.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace vt {

// m_folder and m_extension are declared before m_path, so both are already set here, and m_number
// starts at 1.
CScratchFile::CScratchFile(std::wstring folder, std::wstring extension)
    : m_folder(std::move(folder)), m_extension(std::move(extension)),
      m_path(m_folder + std::to_wstring(m_number) + m_extension)
{
}

bool CScratchFile::Begin()
{
    m_written = 0;
    // An open file keeps its m_length, so that End can trim a shorter new contents.
    if (m_file.IsOpen())
        return true;
    m_length = 0;
    m_made = m_file.CreateWrite(m_path);
    return m_made;
}

bool CScratchFile::Append(const void* data, std::size_t size)
{
    if (size == 0)
        return m_file.IsOpen();
    if (!m_file.WriteAt(m_written, data, size))
        return false;
    m_written += size;
    // For example, if an earlier use wrote 100 bytes and this one 40, m_length stays 100 until End
    // cuts the file to 40.
    m_length = std::max(m_length, m_written);
    return true;
}

bool CScratchFile::End()
{
    if (m_length > m_written) {
        if (!m_file.SetLength(m_written))
            return false;
        m_length = m_written;
    }
    return m_file.IsOpen();
}

bool CScratchFile::Close()
{
    m_length = 0;
    return m_file.Close();
}

std::wstring CScratchFile::HandOver()
{
    m_file.Close();
    m_length = 0;
    m_made = false;
    // Returns the old path; the next Begin creates the file of the next number.
    return std::exchange(m_path, m_folder + std::to_wstring(++m_number) + m_extension);
}

bool CScratchFile::Remove()
{
    m_file.Close();
    m_length = 0;
    m_made = false;
    // Deleting or probing the file may overwrite errno.
    const int err = errno;
    // A file that never existed also counts as gone.
    const bool gone = DeleteFileAt(m_path) || !FileExists(m_path);
    errno = err;  // the reason of a failed write, which the caller may still report
    return gone;
}

void CScratchFile::Renumber(std::uint64_t number)
{
    std::wstring path = m_folder + std::to_wstring(number) + m_extension;
    if (path == m_path)
        return;
    if (m_made) {
        std::error_code ec;
        std::filesystem::rename(ToFsPath(m_path), ToFsPath(path), ec);
        // When the rename fails, the file is deleted and the new path is taken anyway.
        if (ec)
            Remove();
    }
    m_number = number;
    m_path = std::move(path);
}

}  // namespace vt
