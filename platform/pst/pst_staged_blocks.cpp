// Blocks laid out ahead of their place in the file.
#include "pst_staged_blocks.h"

#include "pst_node_db.h"

#include <algorithm>

namespace vt::pst {

std::uint64_t StagedBlocks::WriteBlock(std::string_view data, bool internal)
{
    const std::uint64_t bid = m_db->ReserveBid(internal);
    m_blocks.push_back({bid, m_bytes.size(), static_cast<std::uint16_t>(data.size()), true});
    AppendBlock(m_bytes, data, bid, 0);  // the signature is set again when the block gets its offset
    return bid;
}

std::size_t StagedBlocks::IndexOf(std::uint64_t bid) const
{
    bid &= ~std::uint64_t{1};
    // BIDs only grow, so the blocks are in BID order.
    auto it = std::lower_bound(m_blocks.begin(), m_blocks.end(), bid,
                               [](const Block& b, std::uint64_t v) { return b.bid < v; });
    if (it == m_blocks.end() || it->bid != bid || !it->live)
        return kNone;
    return static_cast<std::size_t>(it - m_blocks.begin());
}

bool StagedBlocks::ReadBlock(std::uint64_t bid, std::string& out) const
{
    const std::size_t i = IndexOf(bid);
    if (i == kNone)
        return false;
    out.assign(m_bytes, m_blocks[i].at, m_blocks[i].cb);
    return true;
}

void StagedBlocks::ReleaseBlock(std::uint64_t bid)
{
    if (const std::size_t i = IndexOf(bid); i != kNone)
        m_blocks[i].live = false;
}

}  // namespace vt::pst
