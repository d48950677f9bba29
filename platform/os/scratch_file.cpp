#include "os/scratch_file.h"

#include "os/file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vt {

CScratchFile::CScratchFile(std::wstring folder, std::wstring extension)
    : m_folder(std::move(folder)), m_extension(std::move(extension)),
      m_path(m_folder + std::to_wstring(m_number) + m_extension)
{
}

bool CScratchFile::Begin()
{
    m_written = 0;
    if (m_file.IsOpen())
        return true;
    m_length = 0;
    return m_file.CreateWrite(m_path);
}

bool CScratchFile::Append(const void* data, std::size_t size)
{
    if (size == 0)
        return m_file.IsOpen();
    if (!m_file.WriteAt(m_written, data, size))
        return false;
    m_written += size;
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
    std::wstring path = std::exchange(m_path, m_folder + std::to_wstring(++m_number) + m_extension);
    return path;
}

bool CScratchFile::Remove()
{
    m_file.Close();
    m_length = 0;
    const int err = errno;
    const bool gone = DeleteFileAt(m_path) || !FileExists(m_path);
    errno = err;  // the reason of a failed write, which the caller may still report
    return gone;
}

}  // namespace vt
