// Little-endian reads and writes on byte buffers, the one encoding every PST structure uses.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vt::pst {

// Put writers store a value at a fixed offset and never grow the buffer, so the caller must
// already have at least `at` plus the value's width bytes.
inline void Put8(std::string& b, std::size_t at, std::uint8_t v) { b[at] = static_cast<char>(v); }
inline void Put16(std::string& b, std::size_t at, std::uint16_t v)
{
    // Byte i takes bits 8i to 8i+7, low byte first: 0x1234 is stored as 0x34 then 0x12.
    for (int i = 0; i < 2; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline void Put64(std::string& b, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
// Each Append grows the buffer by the value's width and writes into the new tail: a 5-byte buffer
// becomes 7, with the value at offset 5.
inline void Append16(std::string& b, std::uint16_t v) { b.resize(b.size() + 2); Put16(b, b.size() - 2, v); }
inline void Append32(std::string& b, std::uint32_t v) { b.resize(b.size() + 4); Put32(b, b.size() - 4, v); }
inline void Append64(std::string& b, std::uint64_t v) { b.resize(b.size() + 8); Put64(b, b.size() - 8, v); }

inline std::uint8_t Get8(std::string_view b, std::size_t at) { return static_cast<std::uint8_t>(b[at]); }
inline std::uint16_t Get16(std::string_view b, std::size_t at)
{
    // Get8 turns the char into an unsigned byte before the shift, so a byte such as 0xFF is not
    // sign-extended into the high bits.
    return static_cast<std::uint16_t>(Get8(b, at) | (Get8(b, at + 1) << 8));
}
inline std::uint32_t Get32(std::string_view b, std::size_t at)
{
    // The high half is widened to 32 bits before shifting, so that its bits land in the result.
    return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}
inline std::uint64_t Get64(std::string_view b, std::size_t at)
{
    return Get32(b, at) | (static_cast<std::uint64_t>(Get32(b, at + 4)) << 32);
}

/// UTF-16 text as little-endian bytes, and back (an odd trailing byte is dropped).
inline std::string Utf16Bytes(std::u16string_view s)
{
    // On a little-endian host the char16_t units already sit in memory as the wanted bytes and are
    // copied whole; other hosts write them unit by unit.
    if constexpr (std::endian::native == std::endian::little)
        return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    std::string out(s.size() * 2, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) Put16(out, 2 * i, s[i]);
    return out;
}
inline std::u16string Utf16FromBytes(std::string_view b)
{
    std::u16string out(b.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(Get16(b, 2 * i));
    return out;
}

}  // namespace vt::pst
