// Text whose bytes need no conversion table (UTF-8, US-ASCII, ISO-8859-1) decoded into UTF-16 piece by piece,
// and a big text body left in its mail file and decoded again each time it is written. Any thread, one decoder
// or part on one thread at a time.
#pragma once

#include "pst/pst_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GMimePart GMimePart;

namespace vt::rdo {

/// Decodes text that arrives in pieces into the UTF-16 its whole would give: a UTF-8 sequence cut at the end of
/// one piece waits for the next.
class CUnconvertedTextDecoder {
public:
    enum class Kind {
        Utf8,         ///< UTF-8 as GMime keeps it: no zero byte, no invalid sequence
        Ascii,        ///< US-ASCII: bytes below 0x80 only, no zero byte
        Latin1,       ///< ISO-8859-1: every byte its own character, no zero byte
        AnyUtf8,      ///< UTF-8 with zero bytes allowed (bytes of no declared charset, read as UTF-8 first)
        AnyLatin1,    ///< every byte its own character, zero bytes too (the same, when they are not UTF-8)
    };

    /// The kind for a charset name that needs no conversion table; none for any other.
    static std::optional<Kind> KindOfCharset(const char* charset);

    explicit CUnconvertedTextDecoder(Kind kind) : m_kind(kind) {}

    /// Appends the text of `piece` to `out`; false (the decoder is then unusable) when the bytes are not text of
    /// this kind.
    bool Feed(std::string_view piece, std::u16string& out);
    /// True when no cut sequence waits for a next piece: the text ended whole.
    bool EndedWhole() const { return m_carry.empty(); }

private:
    Kind m_kind;
    std::string m_carry;   // the start of a UTF-8 sequence that the next piece completes
    std::u16string m_decoded;
};

/// The text of a part in UTF-8, US-ASCII or ISO-8859-1 whose bytes need no conversion table, decoded straight
/// into UTF-16; the same text as GMime's conversion to UTF-8 gives. False for other charsets and for bytes
/// that GMime would change (it drops invalid sequences, and its C string ends at a zero byte); those go
/// through GMime.
bool DecodeUnconvertedText(const char* charset, GMimePart* part, std::u16string& out);

/// For a text body whose content the parser left in the mail file (not in memory) and that decodes to more than
/// `minimum` bytes: its UTF-16LE text, read from the file again and decoded in pieces each time it is written
/// (the part is kept alive by it); the same text DecodeUnconvertedText (for `charset`) or, with a null
/// `charset`, the reading of bytes as UTF-8 or else ISO-8859-1 gives. Null when the text is not of such a kind
/// (it is then decoded whole). Finds the size with one pass over the content.
pst::ValueContent TextLeftInFile(GMimePart* part, const char* charset, std::uint64_t minimum);

}  // namespace vt::rdo
