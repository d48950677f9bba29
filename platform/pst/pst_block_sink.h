// Where the blocks of node data go: the file itself, or a stage that lays a message out ahead of its commit.
#pragma once

#include "pst_blocks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pst {

/// Takes blocks and gives back their BIDs; data trees and subnode trees are built on top of that.
class BlockSink {
public:
    virtual ~BlockSink() = default;

    /// Stores one block (at most 8176 bytes; `internal` for XBLOCKs and subnode blocks) and returns its BID.
    virtual std::uint64_t WriteBlock(std::string_view data, bool internal) = 0;
    /// A block stored through this sink (or, for the file, any block of it).
    virtual bool ReadBlock(std::uint64_t bid, std::string& out) const = 0;
    /// Gives one block up again.
    virtual void ReleaseBlock(std::uint64_t bid) = 0;
    /// Takes one more reference on a block stored here, for a new tree that shares the block with an older one
    /// (each tree gives it up on its own); false when this sink keeps no references (the default) or holds no
    /// such block.
    virtual bool RetainBlock(std::uint64_t) { return false; }

    /// Node data from chunks of at most 8176 bytes (a data tree when more than one); 0 when `chunks` is empty.
    std::uint64_t WriteData(const std::vector<std::string>& chunks);
    /// Plain bytes cut into 8176-byte blocks.
    std::uint64_t WriteStream(std::string_view data);
    /// Text as UTF-16LE bytes cut into 8176-byte blocks, encoded one block at a time.
    std::uint64_t WriteStream(std::u16string_view text);
    /// Bytes handed over by `read` in pieces of any size, cut into 8176-byte blocks as they come, so that only
    /// one block and the block ids are held; false in `ok` (and the blocks written given up) when `read` fails.
    std::uint64_t WriteStream(const std::function<bool(const std::function<bool(std::string_view)>&)>& read, bool& ok);
    /// The XBLOCK (or XXBLOCK over XBLOCKs) above data blocks already written (`sizes` are their byte counts);
    /// a single block is its own data, and no blocks are 0.
    std::uint64_t WriteDataTree(const std::vector<std::uint64_t>& leaves, const std::vector<std::uint32_t>& sizes);
    std::uint64_t WriteSubnodes(std::vector<SubnodeEntry> entries);
    /// Releases a data tree / subnode tree and every block below it.
    void FreeData(std::uint64_t bid);
    void FreeSubnodes(std::uint64_t bid);
    /// RetainBlock for a data tree and every block below it; false, with nothing retained, when any cannot be.
    bool RetainData(std::uint64_t bid);
};

}  // namespace vt::pst
