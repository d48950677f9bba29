// Base64 (RFC 4648 alphabet, '=' padding): one-line form for encoded words, and 76-character lines for content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

/// Encodes `length` bytes as one base64 line (no line breaks) into `out`, replacing its content, and returns the
/// encoded length. A negative length, or one whose encoding would not fit an int, gives 0 and an empty text.
int EncodeBase64(std::string& out, const std::uint8_t* data, int length);

/// Base64 content in lines of 76 characters, each ending with CR LF (the last one too); fed in pieces of any size,
/// so a large file is encoded while it is read. No content gives no lines.
class CBase64LineEncoder {
public:
    /// Appends the complete lines that `data` makes, keeping the rest for the next call.
    void Feed(const std::uint8_t* data, std::size_t length, std::string& out);
    /// Appends the last (short, padded) line, if any.
    void Finish(std::string& out);

private:
    std::uint8_t m_carry[57] = {};
    std::size_t m_carryLength = 0;
};

}  // namespace vt
