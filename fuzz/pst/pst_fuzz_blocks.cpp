// Fuzz input of the context readers, both ways.
#include "pst_fuzz_blocks.h"

#include "pst/pst_layout.h"

namespace vt::pst::fuzz {

using namespace layout;

// Reads the kind byte, then up to 64 groups, each a count byte and that many blocks. Example:
// bytes 05 02 03 00 61 62 63 01 00 78 give kind 5 and one group of blocks "abc" and "x", whose
// data tree becomes bidData.
FuzzNode DecodeFuzzNode(const std::uint8_t* data, std::size_t size)
{
    FuzzNode n;
    std::size_t at = 0;
    if (size == 0)
        return n;
    n.kind = data[at++];
    // Group 0 is the node data and groups 1 to 63 become subnodes, so at most 63 subnodes come
    // from any input.
    for (std::size_t group = 0; at < size && group < 64; ++group) {
        const std::size_t count = data[at++];
        std::vector<std::uint64_t> leaves;
        std::vector<std::uint32_t> sizes;
        // The count is only an upper bound; blocks stop when fewer than two length bytes remain.
        for (std::size_t b = 0; b < count && at + 2 <= size; ++b) {
            std::size_t len = data[at] | (std::size_t{data[at + 1]} << 8);
            at += 2;
            // A length past the input's end is cut to what is left, e.g. 0xFFFF with 5 bytes
            // remaining gives 5, and then to kMaxBlockData.
            len = std::min(len, size - at);
            len = std::min<std::size_t>(len, kMaxBlockData);
            leaves.push_back(n.blocks.WriteBlock(
                std::string_view(reinterpret_cast<const char*>(data + at), len), false));
            sizes.push_back(static_cast<std::uint32_t>(len));
            at += len;
        }
        const std::uint64_t bid = n.blocks.WriteDataTree(leaves, sizes);
        if (group == 0)
            n.bidData = bid;
        else
            n.subs.push_back({MakeNid(kNidTypeLtp, 0x100 + static_cast<std::uint32_t>(group) - 1), bid, 0});
    }
    return n;
}

// Writes the layout DecodeFuzzNode reads: the kind, then per group the leaf count byte and each
// leaf as a low length byte, a high length byte and its bytes. Only leaves are written, since
// decoding builds the data tree again.
std::string EncodeFuzzNode(std::uint8_t kind, const MemoryBlocks& blocks, std::uint64_t bidData,
                           const std::vector<SubnodeEntry>& subs)
{
    std::string out(1, static_cast<char>(kind));
    auto group = [&](std::uint64_t bid) {
        std::vector<std::uint64_t> leaves;
        std::vector<std::uint32_t> sizes;
        blocks.ReadDataLeaves(bid, leaves, sizes);
        out.push_back(static_cast<char>(leaves.size()));
        for (const std::uint64_t leaf : leaves) {
            std::string b;
            blocks.ReadBlock(leaf, b);
            out.push_back(static_cast<char>(b.size() & 0xFF));
            out.push_back(static_cast<char>(b.size() >> 8));
            out += b;
        }
    };
    group(bidData);
    for (const auto& s : subs) group(s.bidData);
    return out;
}

}  // namespace vt::pst::fuzz
