// Compact rows of a folder's contents table, kept in a temporary file while the folder is filled.
#pragma once

#include "os/binary_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::pst {

/// An append-only byte store: recent bytes stay in memory, older ones move to a temporary file in the system's
/// temporary folder (deleted on destruction). Should no file be possible there, everything stays in memory.
/// Not for concurrent use.
class RowSpill {
public:
    explicit RowSpill(std::size_t memoryLimit = 4u << 20) : m_memoryLimit(memoryLimit) {}
    ~RowSpill();
    RowSpill(const RowSpill&) = delete;
    RowSpill& operator=(const RowSpill&) = delete;

    /// Stores `bytes` and returns where they are.
    std::uint64_t Append(std::string_view bytes);
    /// The `size` bytes stored at `offset`; false when they cannot be read back.
    bool Read(std::uint64_t offset, std::uint32_t size, std::string& out);
    /// Bytes stored so far.
    std::uint64_t Size() const { return m_onFile + m_tail.size(); }

private:
    bool MoveTailToFile();

    std::size_t m_memoryLimit;
    std::wstring m_path;
    CBinaryFile m_file;
    bool m_fileFailed = false;
    std::uint64_t m_onFile = 0;  ///< bytes [0, m_onFile) are in the file
    std::string m_tail;          ///< bytes from m_onFile on
    std::string m_cache;         ///< a read-ahead window of the file
    std::uint64_t m_cacheStart = 0;
};

}  // namespace vt::pst
