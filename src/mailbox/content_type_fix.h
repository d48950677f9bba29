// The content-type repair of an mbox mail: a mail without any text part is shown as an HTML text body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vt {

/// The line that replaces the first Content-Type line (45 bytes, no line end of its own).
inline constexpr std::string_view kRepairedContentType = "Content-Type: text/html; charset=\"ISO-8859-1\"";

/// Returns `mail` unchanged when some "\r\nContent-Type:" label is followed (directly or after one blank) by
/// "text/html" or "text/plain", when it has no such label, when its first label names "multipart/..." or
/// "message/..." (any case; the parts of such a mail are kept), or when no CR follows its first label; otherwise
/// the mail with its first Content-Type line (from the "C" up to the next CR) replaced by kRepairedContentType.
/// Any thread; keeps no state.
std::string FixContentType(std::string_view mail);

/// Where FixContentType changes `mail`: the bytes from `first` (the "C" of the first label) up to `lineEnd`
/// (its line's CR) give way to kRepairedContentType. `first` is npos when the mail stays as it is.
struct ContentTypeRepair {
    std::size_t first = std::string_view::npos;
    std::size_t lineEnd = 0;
};

/// The place FixContentType would repair, found without copying the mail. Any thread; keeps no state.
ContentTypeRepair FindContentTypeRepair(std::string_view mail);

/// FindContentTypeRepair over a mail handed in pieces, in order, so that a large mail need not be held whole:
/// Feed every piece, then Finish gives the same answer as FindContentTypeRepair over the pieces joined.
/// Keeps at most a few dozen bytes between pieces. One thread at a time.
class CContentTypeScan {
public:
    void Feed(std::string_view piece);
    ContentTypeRepair Finish();

private:
    /// Looks for labels starting in `window` (at m_carryAt in the mail) before offset `limit`, and for the end
    /// of the first label's line.
    void Search(std::string_view window, std::size_t limit);
    /// Takes the first label's value from `window` (at `base` in the mail) until it shows its type.
    void CollectValue(std::string_view window, std::uint64_t base);

    std::string m_carry;            ///< the last bytes seen, whose labels are not looked at yet
    std::uint64_t m_carryAt = 0;    ///< their offset in the mail
    std::uint64_t m_first = UINT64_MAX;  ///< offset of the first label's CR
    std::uint64_t m_lineEnd = UINT64_MAX;
    bool m_textType = false;        ///< some label names a text type: nothing to repair
    std::string m_value;            ///< the start of the first label's value
    std::uint64_t m_valueNext = 0;  ///< the offset in the mail of its next byte
    std::size_t m_valueTypeAt = std::string::npos;  ///< where its first character past blanks and breaks is
    bool m_valueDone = false;
};

}  // namespace vt
