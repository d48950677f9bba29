// Data trees and subnode trees read from any block source.
#include "pst_block_source.h"

#include "pst_bytes.h"
#include "pst_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace vt::pst {

using namespace layout;

namespace {

// Deeper trees than the format allows are refused, so that a damaged tree cannot recurse without end.
constexpr int kMaxSubnodeDepth = 4;

// Appends the entries of the subnode tree at `bid` to `out` in stored order. A level 0 block
// (SLBLOCK) adds its entries, and a level 1 block (SIBLOCK) recurses into each child. On failure,
// `out` may already hold the entries read before the failure.
bool ReadSubnodesAt(const BlockSource& src, std::uint64_t bid, std::vector<SubnodeEntry>& out, int depth)
{
    // BID 0 is an empty tree, so this succeeds and adds nothing.
    if (bid == 0)
        return true;
    std::string b;
    // The 8 bytes are the header that holds type, level and count; anything shorter, of another
    // type or too deep is refused.
    if (depth > kMaxSubnodeDepth || !src.ReadBlock(bid, b) || b.size() < 8 || Get8(b, 0) != kBtypeSub)
        return false;
    const unsigned level = Get8(b, 1);
    const unsigned n = Get16(b, 2);
    if (level == 0) {
        // All `n` entries must lie inside the block before any is read.
        if (8 + n * kSlEntrySize > b.size())
            return false;
        for (unsigned i = 0; i < n; ++i) {
            const std::size_t at = 8 + i * kSlEntrySize;
            // The nid is stored in 8 bytes but kept as its low 32 bits.
            out.push_back({static_cast<std::uint32_t>(Get64(b, at)), Get64(b, at + 8), Get64(b, at + 16)});
        }
        return true;
    }
    // Only levels 0 and 1 exist.
    if (level != 1 || 8 + n * kSiEntrySize > b.size())
        return false;
    for (unsigned i = 0; i < n; ++i)
        if (!ReadSubnodesAt(src, Get64(b, 8 + i * kSiEntrySize + 8), out, depth + 1))
            return false;
    return true;
}

// Collects the data blocks below `bid` in order, with their sizes from BlockSize, so the data
// blocks themselves are never read.
bool ReadLeavesAt(const BlockSource& src, std::uint64_t bid, std::vector<std::uint64_t>& leaves,
                  std::vector<std::uint32_t>& sizes, int depth)
{
    if (bid == 0)
        return true;
    // A BID without the internal bit is a data block and is its own single leaf.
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
    // Level 1 is an XBLOCK over data blocks and level 2 is an XXBLOCK over XBLOCKs; `n` 8-byte
    // BIDs follow the header.
    if (level < 1 || level > 2 || kXBlockHeader + 8 * n > b.size())
        return false;
    const std::size_t before = sizes.size();
    for (unsigned i = 0; i < n; ++i) {
        const std::uint64_t child = Get64(b, kXBlockHeader + 8 * i);
        // The children of a level 2 block must all be internal, and those of a level 1 block must
        // all be data blocks.
        if ((level == 2) != ((child & kBidInternal) != 0))
            return false;
        if (!ReadLeavesAt(src, child, leaves, sizes, depth + 1))
            return false;
    }
    // Only the sizes this block added are summed. For example, leaves of 8176 and 100 bytes need
    // 8276 in the header's total at offset 4.
    std::uint64_t total = 0;
    for (std::size_t i = before; i < sizes.size(); ++i) total += sizes[i];
    return total == Get32(b, 4);
}

/// Reads node data block by block straight into the memory `room(total)` gives for its `total` bytes (a pointer
/// and how many bytes it takes; bytes past that are dropped), each block checked against its size in the tree.
template <class Room>
bool ReadDataInto(const BlockSource& src, std::uint64_t bid, Room room)
{
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    if (!src.ReadDataLeaves(bid, leaves, sizes))
        return false;
    std::uint64_t total = 0;
    for (const std::uint32_t s : sizes) total += s;
    // `room` is called once, so the destination is sized before any block is read.
    const auto [to, capacity] = room(total);
    std::size_t at = 0;
    std::string b;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (!src.ReadBlock(leaves[i], b) || b.size() != sizes[i])
            return false;
        // `at` never passes `capacity`; with 9 bytes and room for 8, the last byte is dropped.
        const std::size_t n = std::min(b.size(), capacity - at);
        std::memcpy(to + at, b.data(), n);
        at += n;
    }
    return true;
}

}  // namespace

// Keeps each data block as its own chunk. On failure, `chunks` keeps the blocks read so far.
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
    out.clear();
    // Sized once: a value of hundreds of MB is not built by doubling, nor kept as blocks beside its copy.
    return ReadDataInto(*this, bid, [&](std::uint64_t total) {
        out.resize(static_cast<std::size_t>(total));
        return std::pair{out.data(), out.size()};
    });
}

bool BlockSource::ReadText(std::uint64_t bid, std::u16string& out) const
{
    out.clear();
    // On a big-endian host the bytes are read first and then converted; otherwise the UTF-16 units
    // are filled in place.
    if constexpr (std::endian::native != std::endian::little) {
        std::string bytes;
        if (!ReadStream(bid, bytes))
            return false;
        out = Utf16FromBytes(bytes);
        return true;
    }
    return ReadDataInto(*this, bid, [&](std::uint64_t total) {
        // A 9-byte total gives 4 units, so 8 bytes are copied and the odd byte is dropped.
        out.resize(static_cast<std::size_t>(total / 2));
        return std::pair{reinterpret_cast<char*>(out.data()), out.size() * 2};
    });
}

bool BlockSource::ReadSubnodes(std::uint64_t bid, std::vector<SubnodeEntry>& out) const
{
    return ReadSubnodesAt(*this, bid, out, 0);
}

}  // namespace vt::pst
