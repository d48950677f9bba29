// Blocks kept in memory: a block sink and source without a file, for reading structures made by hand.
#pragma once

#include "pst_block_sink.h"
#include "pst_block_source.h"

#include <cstdint>
#include <map>
#include <string>

namespace vt::pst {

/// Blocks by BID in memory. Written blocks get BIDs 4, 8, 12, ... (internal ones with their bit set); Put
/// stores a block under a BID chosen by the caller. Not for concurrent use.
class MemoryBlocks : public BlockSink, public BlockSource {
public:
    std::uint64_t WriteBlock(std::string_view data, bool internal) override;
    bool ReadBlock(std::uint64_t bid, std::string& out) const override;
    bool BlockSize(std::uint64_t bid, std::uint32_t& size) const override;
    void ReleaseBlock(std::uint64_t bid) override;

    void Put(std::uint64_t bid, std::string data) { m_blocks[bid & ~std::uint64_t{1}] = std::move(data); }
    std::size_t Count() const { return m_blocks.size(); }
    const std::map<std::uint64_t, std::string>& All() const { return m_blocks; }

private:
    std::map<std::uint64_t, std::string> m_blocks;
    std::uint64_t m_next = 4;
};

}  // namespace vt::pst
