// RowSpill: rows in memory up to a limit, then in a temporary file.
#include "pst_row_spill.h"

#include "os/file_system.h"

#include <algorithm>

namespace vt::pst {

namespace {
constexpr std::size_t kReadAhead = 1u << 20;
}

RowSpill::~RowSpill()
{
    if (m_file.IsOpen()) {
        m_file.Close();
        DeleteFileAt(m_path);
    }
}

bool RowSpill::MoveTailToFile()
{
    if (m_fileFailed)
        return false;
    if (!m_file.IsOpen()) {
        m_path = MakeTempFileName(WithTrailingSeparator(SystemTempFolder()), L".rows");
        if (m_path.empty() || !m_file.CreateWrite(m_path)) {
            m_fileFailed = true;
            return false;
        }
    }
    if (!m_file.WriteAt(m_onFile, m_tail.data(), m_tail.size())) {
        // What reached the file so far stays readable; the tail stays in memory.
        m_fileFailed = true;
        return false;
    }
    m_onFile += m_tail.size();
    m_tail.clear();
    return true;
}

std::uint64_t RowSpill::Append(std::string_view bytes)
{
    const std::uint64_t offset = Size();
    m_tail.append(bytes);
    if (m_tail.size() >= m_memoryLimit)
        MoveTailToFile();  // on failure everything stays in memory: nothing is lost
    return offset;
}

bool RowSpill::Read(std::uint64_t offset, std::uint32_t size, std::string& out)
{
    if (offset + size > Size())
        return false;
    if (offset >= m_onFile) {
        out.assign(m_tail, static_cast<std::size_t>(offset - m_onFile), size);
        return true;
    }
    out.clear();
    // The part in the file, through the read-ahead window, then any part in memory.
    while (out.size() < size && offset < m_onFile) {
        if (offset < m_cacheStart || offset >= m_cacheStart + m_cache.size()) {
            m_cacheStart = offset;
            m_cache.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, m_onFile - offset)));
            if (m_file.ReadAt(offset, m_cache.data(), m_cache.size()) != m_cache.size()) {
                m_cache.clear();
                return false;
            }
        }
        const std::size_t from = static_cast<std::size_t>(offset - m_cacheStart);
        const std::size_t n = std::min<std::size_t>(size - out.size(), m_cache.size() - from);
        out.append(m_cache, from, n);
        offset += n;
    }
    if (out.size() < size)
        out.append(m_tail, 0, size - out.size());
    return true;
}

}  // namespace vt::pst
