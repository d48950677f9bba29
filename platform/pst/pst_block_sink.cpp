// Data trees and subnode trees over any block sink.
#include "pst_block_sink.h"

#include "pst_bytes.h"
#include "pst_layout.h"

#include <algorithm>
#include <bit>

namespace vt::pst {

using namespace layout;

// Each chunk becomes one leaf block as it stands, unsplit, and WriteDataTree puts the leaves under
// a tree; no chunks gives 0.
std::uint64_t BlockSink::WriteData(const std::vector<std::string>& chunks)
{
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    for (const auto& c : chunks) {
        leaves.push_back(WriteBlock(c, false));
        sizes.push_back(static_cast<std::uint32_t>(c.size()));
    }
    return WriteDataTree(leaves, sizes);
}

std::uint64_t BlockSink::WriteStream(std::string_view data)
{
    // Bid 0 stands for no data, which FreeData and RetainData skip.
    if (data.empty())
        return 0;
    if (data.size() <= kMaxBlockData)
        return WriteBlock(data, false);
    // Big streams are written block by block so that only the block ids stay in memory.
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    // A stream of two and a half blocks gives three leaves, the last holding the half.
    for (std::size_t at = 0; at < data.size(); at += kMaxBlockData) {
        const auto part = data.substr(at, kMaxBlockData);
        leaves.push_back(WriteBlock(part, false));
        sizes.push_back(static_cast<std::uint32_t>(part.size()));
    }
    return WriteDataTree(leaves, sizes);
}

std::uint64_t BlockSink::WriteStream(const std::function<bool(const std::function<bool(std::string_view)>&)>& read,
                                     bool& ok)
{
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    std::string block;
    block.reserve(kMaxBlockData);
    auto flush = [&] {
        leaves.push_back(WriteBlock(block, false));
        sizes.push_back(static_cast<std::uint32_t>(block.size()));
        block.clear();
    };
    // Pieces are copied into one block buffer, which is written whenever it fills, so a piece may
    // span several blocks and several pieces may share one.
    ok = read([&](std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t take = std::min(piece.size(), kMaxBlockData - block.size());
            block.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (block.size() == kMaxBlockData)
                flush();
        }
        // The callback never stops the reader; ok is read's own verdict.
        return true;
    });
    // The last partial block is written even on failure, so that the release below covers it too.
    if (!block.empty())
        flush();
    if (!ok) {
        // On failure every leaf written is released and no tree is built.
        for (const std::uint64_t bid : leaves) ReleaseBlock(bid);
        return 0;
    }
    return WriteDataTree(leaves, sizes);
}

std::uint64_t BlockSink::WriteStream(std::u16string_view text)
{
    // On a little-endian machine the char16_t units in memory already are the bytes to store;
    // otherwise each slice is converted by Utf16Bytes, half a block of characters at a time, so no
    // block exceeds kMaxBlockData.
    if constexpr (std::endian::native == std::endian::little)
        return WriteStream(std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    if (text.empty())
        return 0;
    constexpr std::size_t kCharsPerBlock = kMaxBlockData / 2;
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    std::string block;
    for (std::size_t at = 0; at < text.size(); at += kCharsPerBlock) {
        block = Utf16Bytes(text.substr(at, kCharsPerBlock));
        leaves.push_back(WriteBlock(block, false));
        sizes.push_back(static_cast<std::uint32_t>(block.size()));
    }
    return WriteDataTree(leaves, sizes);
}

std::uint64_t BlockSink::WriteDataTree(const std::vector<std::uint64_t>& leaves,
                                          const std::vector<std::uint32_t>& sizes)
{
    // Up to kXMaxEntries leaves sit under one level-1 XBLOCK; more are grouped into level-1
    // XBLOCKs of kXMaxEntries each under one level-2 block, and each XBLOCK records the total
    // bytes beneath it.
    if (leaves.size() <= 1)
        return leaves.empty() ? 0 : leaves[0];  // one block needs no tree above it
    std::uint64_t total = 0;
    for (const std::uint32_t s : sizes) total += s;
    if (leaves.size() <= kXMaxEntries)
        return WriteBlock(MakeXBlock(1, leaves, static_cast<std::uint32_t>(total)), true);
    std::vector<std::uint64_t> xblocks;
    for (std::size_t i = 0; i < leaves.size(); i += kXMaxEntries) {
        const std::size_t n = std::min(kXMaxEntries, leaves.size() - i);
        std::uint32_t part = 0;
        for (std::size_t j = i; j < i + n; ++j) part += sizes[j];
        xblocks.push_back(WriteBlock(
            MakeXBlock(1, std::vector<std::uint64_t>(leaves.begin() + i, leaves.begin() + i + n), part), true));
    }
    return WriteBlock(MakeXBlock(2, xblocks, static_cast<std::uint32_t>(total)), true);
}

std::uint64_t BlockSink::WriteSubnodes(std::vector<SubnodeEntry> entries)
{
    if (entries.empty())
        return 0;
    // Sorted by nid, so each SLBLOCK covers an ascending range and a SIBLOCK keys each child by
    // its first nid.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.nid < b.nid; });
    if (entries.size() <= kSlMaxEntries)
        return WriteBlock(MakeSlBlock(entries, 0, entries.size()), true);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> children;
    for (std::size_t i = 0; i < entries.size(); i += kSlMaxEntries) {
        const std::size_t n = std::min(kSlMaxEntries, entries.size() - i);
        children.push_back({entries[i].nid, WriteBlock(MakeSlBlock(entries, i, n), true)});
    }
    // One SIBLOCK level holds 510 x 340 subnodes, far more than any message has.
    children.resize(std::min(children.size(), kSiMaxEntries));
    return WriteBlock(MakeSiBlock(children), true);
}

void BlockSink::FreeData(std::uint64_t bid)
{
    if (bid == 0)
        return;
    // Only a bid with kBidInternal can be an XBLOCK: its child bids, read from after the header
    // and within the block's size, are freed first, recursing through a level-2 block. If the read
    // fails, only this block is released.
    if (bid & kBidInternal) {
        std::string b;
        if (ReadBlock(bid, b) && b.size() >= kXBlockHeader && Get8(b, 0) == kBtypeData) {
            const unsigned n = Get16(b, 2);
            for (unsigned i = 0; i < n && kXBlockHeader + 8 * i + 8 <= b.size(); ++i)
                FreeData(Get64(b, kXBlockHeader + 8 * i));
        }
    }
    ReleaseBlock(bid);
}

bool BlockSink::RetainData(std::uint64_t bid)
{
    if (bid == 0)
        return true;
    // Children are read before the block is retained, and when a child fails, the children already
    // retained and the block itself are released again, so the tree is retained whole or not at
    // all.
    std::vector<std::uint64_t> below;
    if (bid & kBidInternal) {
        std::string b;
        if (!ReadBlock(bid, b))
            return false;
        if (b.size() >= kXBlockHeader && Get8(b, 0) == kBtypeData) {
            const unsigned n = Get16(b, 2);
            for (unsigned i = 0; i < n && kXBlockHeader + 8 * i + 8 <= b.size(); ++i)
                below.push_back(Get64(b, kXBlockHeader + 8 * i));
        }
    }
    if (!RetainBlock(bid))
        return false;
    for (std::size_t i = 0; i < below.size(); ++i)
        if (!RetainData(below[i])) {
            for (std::size_t j = 0; j < i; ++j) FreeData(below[j]);
            ReleaseBlock(bid);
            return false;
        }
    return true;
}

void BlockSink::FreeSubnodes(std::uint64_t bid)
{
    if (bid == 0)
        return;
    std::string b;
    // Level-0 entries hold a data bid at +8 and a nested subnode bid at +16; higher-level entries
    // hold a child subnode block at +8; both kinds start after the 8-byte header.
    if (ReadBlock(bid, b) && b.size() >= 8 && Get8(b, 0) == kBtypeSub) {
        const unsigned level = Get8(b, 1);
        const unsigned n = Get16(b, 2);
        if (level == 0) {
            for (unsigned i = 0; i < n && 8 + (i + 1) * kSlEntrySize <= b.size(); ++i) {
                FreeData(Get64(b, 8 + i * kSlEntrySize + 8));
                FreeSubnodes(Get64(b, 8 + i * kSlEntrySize + 16));
            }
        } else {
            for (unsigned i = 0; i < n && 8 + (i + 1) * kSiEntrySize <= b.size(); ++i)
                FreeSubnodes(Get64(b, 8 + i * kSiEntrySize + 8));
        }
    }
    ReleaseBlock(bid);
}

}  // namespace vt::pst
