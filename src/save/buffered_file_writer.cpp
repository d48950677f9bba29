#include "save/buffered_file_writer.h"

#include "os/system_error_text.h"

namespace vt {

bool CBufferedFileWriter::Create(const std::wstring& path)
{
    m_buffer.clear();
    m_bFailed = false;
    m_strError.clear();
    ClearLastSystemError();
    if (!m_file.CreateWrite(path)) {
        m_bFailed = true;
        m_strError = LastSystemErrorText();
        return false;
    }
    m_buffer.reserve(kFlushSize + 64);
    return true;
}

void CBufferedFileWriter::Append(const void* data, std::size_t size)
{
    m_buffer.append(static_cast<const char*>(data), size);
}

bool CBufferedFileWriter::FlushIfFull()
{
    return m_buffer.size() >= kFlushSize ? Flush() : !m_bFailed;
}

bool CBufferedFileWriter::Flush()
{
    if (m_bFailed || !m_file.IsOpen()) {
        m_buffer.clear();
        return false;
    }
    if (!m_buffer.empty()) {
        ClearLastSystemError();
        if (!m_file.Write(m_buffer.data(), m_buffer.size())) {
            m_bFailed = true;
            m_strError = LastSystemErrorText();
        }
        m_buffer.clear();
    }
    return !m_bFailed;
}

bool CBufferedFileWriter::Close()
{
    const bool written = Flush();
    m_file.Close();
    return written;
}

}  // namespace vt
