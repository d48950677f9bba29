/*
 * Encodes bytes as base64 in two shapes that share one core: EncodeInto turns each 3-byte group
 * into four characters and pads a final group of one or two bytes with '='. EncodeBase64 sizes and
 * fills a single line in one call. CBase64LineEncoder keeps up to 57 leftover bytes between Feed
 * calls, so every line it emits holds exactly 57 input bytes; Finish must be called last to flush
 * the short line.
 */
#include "mailbox/base64.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vt {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineBytes = 57;   // 57 bytes make one line of 76 characters

void EncodeInto(const std::uint8_t* data, std::size_t length, std::string& out)
{
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    std::size_t rest = length - i;
    // Example: one byte 'M' (0x4D) left gives indices 19 and 16, so "TQ==".
    if (rest == 1) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
}

}  // namespace

int EncodeBase64(std::string& out, const std::uint8_t* data, int length)
{
    out.clear();
    if (length <= 0 || !data)
        return 0;
    // Rounded up to whole groups: a length of 4 gives (4 + 2) / 3 * 4 = 8 characters.
    std::size_t encoded = (static_cast<std::size_t>(length) + 2) / 3 * 4;
    if (encoded > static_cast<std::size_t>(INT_MAX))
        return 0;
    out.reserve(encoded);
    EncodeInto(data, static_cast<std::size_t>(length), out);
    return static_cast<int>(out.size());
}

void CBase64LineEncoder::Feed(const std::uint8_t* data, std::size_t length, std::string& out)
{
    // The carry is topped up first so that the next line continues the bytes before it; if this
    // piece still does not make 57 bytes, all of it waits in the carry.
    if (m_carryLength > 0) {
        std::size_t take = std::min(kLineBytes - m_carryLength, length);
        std::memcpy(m_carry + m_carryLength, data, take);
        m_carryLength += take;
        data += take;
        length -= take;
        if (m_carryLength < kLineBytes)
            return;
        EncodeInto(m_carry, kLineBytes, out);
        out += "\r\n";
        m_carryLength = 0;
    }
    // Each full line takes 78 bytes of output: 76 characters and CR LF.
    out.reserve(out.size() + length / kLineBytes * 78 + 80);
    while (length >= kLineBytes) {
        EncodeInto(data, kLineBytes, out);
        out += "\r\n";
        data += kLineBytes;
        length -= kLineBytes;
    }
    // The carry is empty here, so the fewer than 57 bytes left start it afresh.
    if (length > 0) {
        std::memcpy(m_carry, data, length);
        m_carryLength = length;
    }
}

void CBase64LineEncoder::Finish(std::string& out)
{
    if (m_carryLength == 0)
        return;
    EncodeInto(m_carry, m_carryLength, out);
    out += "\r\n";
    // Emptied so that a later Feed starts a new content.
    m_carryLength = 0;
}

}  // namespace vt
