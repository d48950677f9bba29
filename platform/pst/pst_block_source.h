// Where the readers take node data from: the blocks of a file, or blocks held in memory.
#pragma once

#include "pst_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt::pst {

/// Gives out blocks by BID; data trees and subnode trees are read on top of that. Reading is any thread, one
/// at a time per source.
class BlockSource {
public:
    virtual ~BlockSource() = default;

    /// The data of one block; false for an unknown BID or a block that fails its check.
    virtual bool ReadBlock(std::uint64_t bid, std::string& out) const = 0;
    /// The byte count of one block without reading it; false for an unknown BID.
    virtual bool BlockSize(std::uint64_t bid, std::uint32_t& size) const = 0;

    /// Node data as its data blocks, in order.
    bool ReadData(std::uint64_t bid, std::vector<std::string>& chunks) const;
    /// The data blocks of node data, in order, without reading them (only the data tree above them is read).
    bool ReadDataLeaves(std::uint64_t bid, std::vector<std::uint64_t>& leaves, std::vector<std::uint32_t>& sizes) const;
    /// Node data as one string, read block by block into it.
    bool ReadStream(std::uint64_t bid, std::string& out) const;
    /// Node data that holds UTF-16LE text, read block by block into `out` (an odd last byte is dropped).
    bool ReadText(std::uint64_t bid, std::u16string& out) const;
    /// Every entry of a subnode tree (0: none).
    bool ReadSubnodes(std::uint64_t bid, std::vector<SubnodeEntry>& out) const;
};

}  // namespace vt::pst
