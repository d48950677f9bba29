// Data trees and subnode trees read from any block source.
#include "pst_block_source.h"

#include "pst_bytes.h"
#include "pst_layout.h"

namespace vt::pst {

using namespace layout;

namespace {

// Deeper trees than the format allows are refused, so that a damaged tree cannot recurse without end.
constexpr int kMaxSubnodeDepth = 4;

bool ReadSubnodesAt(const BlockSource& src, std::uint64_t bid, std::vector<SubnodeEntry>& out, int depth)
{
    if (bid == 0)
        return true;
    std::string b;
    if (depth > kMaxSubnodeDepth || !src.ReadBlock(bid, b) || b.size() < 8 || Get8(b, 0) != kBtypeSub)
        return false;
    const unsigned level = Get8(b, 1);
    const unsigned n = Get16(b, 2);
    if (level == 0) {
        if (8 + n * kSlEntrySize > b.size())
            return false;
        for (unsigned i = 0; i < n; ++i) {
            const std::size_t at = 8 + i * kSlEntrySize;
            out.push_back({static_cast<std::uint32_t>(Get64(b, at)), Get64(b, at + 8), Get64(b, at + 16)});
        }
        return true;
    }
    if (level != 1 || 8 + n * kSiEntrySize > b.size())
        return false;
    for (unsigned i = 0; i < n; ++i)
        if (!ReadSubnodesAt(src, Get64(b, 8 + i * kSiEntrySize + 8), out, depth + 1))
            return false;
    return true;
}

bool ReadLeavesAt(const BlockSource& src, std::uint64_t bid, std::vector<std::uint64_t>& leaves,
                  std::vector<std::uint32_t>& sizes, int depth)
{
    if (bid == 0)
        return true;
    if (!(bid & kBidInternal)) {
        std::uint32_t size = 0;
        if (!src.BlockSize(bid, size))
            return false;
        leaves.push_back(bid);
        sizes.push_back(size);
        return true;
    }
    std::string b;
    if (depth > 2 || !src.ReadBlock(bid, b) || b.size() < kXBlockHeader || Get8(b, 0) != kBtypeData)
        return false;
    const unsigned level = Get8(b, 1);
    const unsigned n = Get16(b, 2);
    if (level < 1 || level > 2 || kXBlockHeader + 8 * n > b.size())
        return false;
    const std::size_t before = sizes.size();
    for (unsigned i = 0; i < n; ++i) {
        const std::uint64_t child = Get64(b, kXBlockHeader + 8 * i);
        if ((level == 2) != ((child & kBidInternal) != 0))
            return false;
        if (!ReadLeavesAt(src, child, leaves, sizes, depth + 1))
            return false;
    }
    std::uint64_t total = 0;
    for (std::size_t i = before; i < sizes.size(); ++i) total += sizes[i];
    return total == Get32(b, 4);
}

}  // namespace

bool BlockSource::ReadData(std::uint64_t bid, std::vector<std::string>& chunks) const
{
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    if (!ReadDataLeaves(bid, leaves, sizes))
        return false;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        std::string b;
        if (!ReadBlock(leaves[i], b) || b.size() != sizes[i])
            return false;
        chunks.push_back(std::move(b));
    }
    return true;
}

bool BlockSource::ReadDataLeaves(std::uint64_t bid, std::vector<std::uint64_t>& leaves,
                                 std::vector<std::uint32_t>& sizes) const
{
    return ReadLeavesAt(*this, bid, leaves, sizes, 0);
}

bool BlockSource::ReadStream(std::uint64_t bid, std::string& out) const
{
    std::vector<std::string> chunks;
    if (!ReadData(bid, chunks))
        return false;
    out.clear();
    for (auto& c : chunks) out += c;
    return true;
}

bool BlockSource::ReadSubnodes(std::uint64_t bid, std::vector<SubnodeEntry>& out) const
{
    return ReadSubnodesAt(*this, bid, out, 0);
}

}  // namespace vt::pst
