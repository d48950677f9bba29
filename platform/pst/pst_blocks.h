// Serialising the NDB structures to buffers and checking them: header, pages, blocks, data and subnode trees.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pst {

struct Bref {
    std::uint64_t bid = 0;
    std::uint64_t ib = 0;
};

/// The parsed header fields the store keeps (the rest is fixed).
struct HeaderInfo {
    std::uint64_t bidNextP = 0;
    std::uint64_t bidNextB = 0;
    std::uint32_t unique = 0;
    std::array<std::uint32_t, 32> rgnid{};
    std::uint64_t fileEof = 0;
    std::uint64_t amapLast = 0;
    std::uint64_t amapFree = 0;
    std::uint64_t pmapFree = 0;
    Bref nbt;
    Bref bbt;
    std::uint8_t amapValid = 0;
    std::uint8_t cryptMethod = 0;
    std::array<std::uint8_t, 128> rgbFM{};
    std::array<std::uint8_t, 128> rgbFP{};
};

std::string MakeHeader(const HeaderInfo& h);
/// Parses and checks a Unicode header; false with a reason for anything else.
bool ParseHeader(std::string_view bytes, HeaderInfo& h, std::string& error);

/// Bytes a block of `cb` data bytes takes on disk (data, padding, trailer; a multiple of 64).
constexpr std::uint64_t BlockDiskSize(std::size_t cb) { return (cb + 16 + 63) / 64 * 64; }
/// Appends a block as it goes to disk to `out`: data, zero padding and trailer with signature and CRC.
void AppendBlock(std::string& out, std::string_view data, std::uint64_t bid, std::uint64_t ib);
/// Checks a block read from disk (`raw` is BlockDiskSize(cb) bytes) and returns its data part.
bool CheckBlock(std::string_view raw, std::uint64_t bid, std::uint64_t ib, std::uint16_t cb, std::string& error);

/// A 512-byte page: `data` (at most 496 bytes, zero padded), trailer with type, signature, CRC and BID.
std::string MakePage(std::string_view data, std::uint8_t ptype, std::uint64_t bid, std::uint64_t ib);
bool CheckPage(std::string_view raw, std::uint8_t ptype, std::uint64_t ib, std::string& error);

/// XBLOCK (level 1) or XXBLOCK (level 2) data.
std::string MakeXBlock(std::uint8_t level, const std::vector<std::uint64_t>& bids, std::uint32_t totalSize);

struct SubnodeEntry {
    std::uint32_t nid = 0;
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
};
/// SLBLOCK data for up to 340 entries (sorted by nid).
std::string MakeSlBlock(const std::vector<SubnodeEntry>& entries, std::size_t first, std::size_t count);
/// SIBLOCK data: (first nid, SLBLOCK bid) pairs.
std::string MakeSiBlock(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& children);

}  // namespace vt::pst
