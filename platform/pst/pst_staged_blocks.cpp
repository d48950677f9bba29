// Blocks laid out ahead of their place in the file.
#include "pst_staged_blocks.h"

#include "pst_node_db.h"

#include <algorithm>

namespace vt::pst {

namespace {
// Chunks grow from a size that fits an ordinary message to a ceiling: a fixed large first chunk would cost
// every small message a fresh allocation the heap has to map and fault in.
constexpr std::size_t kFirstChunkSize = 16u << 10;
constexpr std::size_t kMaxChunkSize = 1u << 20;
}

std::uint64_t StagedBlocks::WriteBlock(std::string_view data, bool internal)
{
    const std::uint64_t bid = m_db->ReserveBid(internal);
    const std::size_t size = static_cast<std::size_t>(BlockDiskSize(data.size()));
    if (m_chunks.empty() || m_chunks.back().size() + size > m_chunks.back().capacity()) {
        const std::size_t capacity =
            m_chunks.empty() ? kFirstChunkSize : std::min(kMaxChunkSize, 2 * m_chunks.back().capacity());
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max(capacity, size));
    }
    std::string& chunk = m_chunks.back();
    m_blocks.push_back({bid, static_cast<std::uint32_t>(m_chunks.size() - 1), static_cast<std::uint32_t>(chunk.size()),
                        static_cast<std::uint16_t>(data.size()), true});
    AppendBlock(chunk, data, bid, 0);  // the signature is set again when the block gets its offset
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
    out.assign(m_chunks[m_blocks[i].chunk], m_blocks[i].at, m_blocks[i].cb);
    return true;
}

void StagedBlocks::ReleaseBlock(std::uint64_t bid)
{
    if (const std::size_t i = IndexOf(bid); i != kNone)
        m_blocks[i].live = false;
}

}  // namespace vt::pst
