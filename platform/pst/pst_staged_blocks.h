// A message's blocks laid out on a worker thread, waiting for the commit that places them in the file.
#pragma once

#include "pst_block_sink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt::pst {

class NodeDatabase;

/// Blocks made away from the file. Their BIDs come from the database at once (NodeDatabase::ReserveBid, safe on
/// any thread); their bytes wait here, each block already as it goes to disk with its CRC, until
/// NodeDatabase::PlaceStaged gives them file offsets and writes them. Used by one thread at a time.
class StagedBlocks : public BlockSink {
public:
    struct Block {
        std::uint64_t bid = 0;
        std::uint32_t chunk = 0;  ///< where the block's disk image is: Chunk(chunk), from `at`
        std::uint32_t at = 0;
        std::uint16_t cb = 0;
        bool live = true;         ///< false once released
    };

    explicit StagedBlocks(NodeDatabase& db) : m_db(&db) {}

    std::uint64_t WriteBlock(std::string_view data, bool internal) override;
    bool ReadBlock(std::uint64_t bid, std::string& out) const override;
    void ReleaseBlock(std::uint64_t bid) override;

    /// The blocks in BID order, and their disk images: data, padding and a trailer whose signature is
    /// still to be set for the block's place.
    const std::vector<Block>& Blocks() const { return m_blocks; }
    const std::string& Chunk(std::uint32_t index) const { return m_chunks[index]; }
    /// The disk images, taken over by the caller (for NodeDatabase::PlaceStaged); the blocks can no longer be read
    /// here afterwards.
    std::vector<std::string> TakeChunks() { return std::move(m_chunks); }
    const NodeDatabase* Database() const { return m_db; }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t IndexOf(std::uint64_t bid) const;

    NodeDatabase* m_db;
    std::vector<Block> m_blocks;
    // Images are kept in chunks (from 16 KiB, doubling up to 1 MiB), never moved once written: one growing
    // buffer would, while it grows, need up to three times the size of a large attachment.
    std::vector<std::string> m_chunks;
};

}  // namespace vt::pst
