// The PST checksum (CRC-32 without pre- and post-inversion) and the block/page signature.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vt::pst {

/// CRC of `size` bytes, continuing from `crc` (0 to start).
std::uint32_t ComputeCrc(const void* data, std::size_t size, std::uint32_t crc = 0);
/// Signature of a block or B-tree page from its file offset and BID.
std::uint16_t ComputeSig(std::uint64_t ib, std::uint64_t bid);

}  // namespace vt::pst
