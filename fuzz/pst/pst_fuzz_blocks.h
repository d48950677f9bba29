// The fuzz input of the context readers: groups of blocks, the first the node data, the others its subnodes.
#pragma once

#include "pst/pst_memory_blocks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt::pst::fuzz {

/// Node data and subnodes decoded from fuzz bytes: a kind byte, then groups, each a block count (one byte)
/// and that many blocks (a 16-bit little-endian length and the bytes). A group of several blocks gets a data
/// tree above them. Group i > 0 is subnode MakeNid(kNidTypeLtp, 0x100 + i - 1).
struct FuzzNode {
    std::uint8_t kind = 0;
    MemoryBlocks blocks;
    std::uint64_t bidData = 0;
    std::vector<SubnodeEntry> subs;
};
FuzzNode DecodeFuzzNode(const std::uint8_t* data, std::size_t size);

/// The fuzz bytes of a node laid out in `blocks` (data tree `bidData`, subnodes `subs`), for seeds.
std::string EncodeFuzzNode(std::uint8_t kind, const MemoryBlocks& blocks, std::uint64_t bidData,
                           const std::vector<SubnodeEntry>& subs);

}  // namespace vt::pst::fuzz
