// MemoryBlocks.
#include "pst_memory_blocks.h"

#include "pst_layout.h"

namespace vt::pst {

// Block ids start at 4 and step by 4, so successive writes get 4, 8, 12 and so on. The internal
// flag is ORed into the key that the block is stored under.
std::uint64_t MemoryBlocks::WriteBlock(std::string_view data, bool internal)
{
    const std::uint64_t bid = m_next | (internal ? layout::kBidInternal : 0);
    m_next += 4;
    m_blocks[bid] = std::string(data);
    return bid;
}

bool MemoryBlocks::ReadBlock(std::uint64_t bid, std::string& out) const
{
    // Bit 0 of the BID is masked off before the lookup, so a BID with that bit set finds the same
    // block as one without it.
    const auto it = m_blocks.find(bid & ~std::uint64_t{1});
    if (it == m_blocks.end())
        return false;
    out = it->second;
    return true;
}

bool MemoryBlocks::BlockSize(std::uint64_t bid, std::uint32_t& size) const
{
    const auto it = m_blocks.find(bid & ~std::uint64_t{1});
    if (it == m_blocks.end())
        return false;
    size = static_cast<std::uint32_t>(it->second.size());
    return true;
}

// Erasing a BID that is not held leaves the map unchanged.
void MemoryBlocks::ReleaseBlock(std::uint64_t bid) { m_blocks.erase(bid & ~std::uint64_t{1}); }

}  // namespace vt::pst
