/*
 * Gathers bytes in memory and writes them to an ExportFile opened to replace its target, so the
 * target's name only changes when Close commits it. Create resets the state and opens the file,
 * Append or Buffer fill the buffer, FlushIfFull and Flush write it, and Close commits or discards.
 * After the first failed write, every later flush drops its bytes.
 */
#include "save/buffered_file_writer.h"

#include "os/text_convert.h"

namespace vt {

bool CBufferedFileWriter::Create(const std::wstring& path)
{
    m_buffer.clear();
    m_bFailed = false;
    m_strError.clear();
    std::string error;
    m_file.SetWaitForDisk(true);  // one file, which replaces the user's earlier one: it is on the disk first
    if (!m_file.Open(path, ExportFile::Mode::Replace, error)) {
        m_bFailed = true;
        m_strError = FromUtf8(m_file.SystemReason());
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
        if (!m_file.Write(m_buffer.data(), m_buffer.size())) {
            m_bFailed = true;
            m_strError = FromUtf8(m_file.WriteError());
        }
        m_buffer.clear();
    }
    return !m_bFailed;
}

bool CBufferedFileWriter::Close()
{
    // A failed or never-opened file is discarded, so the file it was to replace stays.
    if (!Flush()) {
        m_file.Discard();
        return false;
    }
    std::string error;
    if (!m_file.Commit(error)) {
        m_bFailed = true;
        m_strError = FromUtf8(m_file.SystemReason());
        return false;
    }
    return true;
}

}  // namespace vt
