// The PST checksum and signature.
#include "pst_crc.h"

#include <array>

#if defined(VT_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace vt::pst {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the byte-wise table of the reflected CRC-32 polynomial 0xEDB88320, built once at
// compile time.
constexpr Tables MakeTables()
{
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[0][i] = c;
    }
    // Slicing by eight: table k advances a byte through k further zero bytes.
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr Tables kTables = MakeTables();

inline std::uint32_t Load32(const std::uint8_t* p)
{
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

std::uint32_t ComputeCrc(const void* data, std::size_t size, std::uint32_t crc)
{
#if defined(VT_HAVE_ZLIB)
    // zlib's CRC-32 is the same polynomial with the register inverted before and after.
    if (size == 0)
        return crc;
    // zlib takes its length as uInt, so only sizes that fit in 32 bits go to it; larger ones fall
    // through to the table loop.
    if (size <= 0xFFFFFFFFu)
        return ~static_cast<std::uint32_t>(
            ::crc32(~static_cast<uLong>(crc) & 0xFFFFFFFFu, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
#endif
    const auto* p = static_cast<const std::uint8_t*>(data);
    const auto& t = kTables;
    // Each step folds eight bytes: the first four are XORed with the running CRC, and each byte is
    // looked up in the table for its distance from the end, t[7] for the first and t[0] for the
    // last.
    for (; size >= 8; size -= 8, p += 8) {
        const std::uint32_t one = Load32(p) ^ crc;
        const std::uint32_t two = Load32(p + 4);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    // The 0 to 7 bytes left go one at a time: 13 bytes make one eight-byte step and then five
    // single ones.
    for (; size > 0; --size, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint16_t ComputeSig(std::uint64_t ib, std::uint64_t bid)
{
    ib ^= bid;
    // Only the low 32 bits of ib^bid count, folded into 16: 0x00012345 gives 0x0001 ^ 0x2345 =
    // 0x2344.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(ib >> 16) ^ static_cast<std::uint16_t>(ib));
}

}  // namespace vt::pst
