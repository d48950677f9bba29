// Text bodies decoded into UTF-16 piece by piece: bytes that need no conversion table (UTF-8, US-ASCII,
// ISO-8859-1) straight, any other charset through GMime's conversion to UTF-8; a big text body left in its mail
// file and decoded again each time it is written. Any thread, one decoder or part on one thread at a time.
#pragma once

#include "pst/pst_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GMimePart GMimePart;
typedef struct _GMimeFilter GMimeFilter;

namespace vt::rdo {

/// Decodes text that arrives in pieces into the UTF-16 its whole would give: a sequence cut at the end of one
/// piece waits for the next.
class CTextPieceDecoder {
public:
    enum class Kind {
        Utf8,         ///< UTF-8 as GMime keeps it: no zero byte, no invalid sequence
        Ascii,        ///< US-ASCII: bytes below 0x80 only, no zero byte
        Latin1,       ///< ISO-8859-1: every byte its own character, no zero byte
        AnyUtf8,      ///< UTF-8 with zero bytes allowed (bytes of no declared charset, read as UTF-8 first)
        AnyLatin1,    ///< every byte its own character, zero bytes too (the same, when they are not UTF-8)
        Charset,      ///< a named charset as GMime's text of the part gives it: converted to UTF-8 when
                      ///< iconv knows the charset (invalid and unmapped bytes dropped), else the bytes as
                      ///< they are; read as UTF-8 up to its first zero byte. Never fails
    };

    /// The kind for a charset name that needs no conversion table; none for any other.
    static std::optional<Kind> KindOfCharset(const char* charset);

    /// A decoder of `kind`; Kind::Charset converts from `charset` (unused otherwise).
    explicit CTextPieceDecoder(Kind kind, const char* charset = nullptr);
    ~CTextPieceDecoder();
    CTextPieceDecoder(CTextPieceDecoder&&) noexcept;
    CTextPieceDecoder& operator=(CTextPieceDecoder&&) noexcept;

    /// Appends the text of `piece` to `out`; false (the decoder is then unusable) when the bytes are not text of
    /// this kind.
    bool Feed(std::string_view piece, std::u16string& out);
    /// Ends the text, appending to `out` what the conversion held back; true when the text ended whole.
    bool Finish(std::u16string& out);

private:
    struct FilterRelease {
        void operator()(GMimeFilter* filter) const;
    };

    bool FeedUtf8(std::string_view piece, std::u16string& out);
    void TakeConverted(std::string_view utf8, std::u16string& out);
    void EndConverted(std::u16string& out);

    Kind m_kind;
    std::unique_ptr<GMimeFilter, FilterRelease> m_filter;  // charset to UTF-8, for a Kind::Charset iconv knows
    bool m_ended = false;  // the converted text reached its zero character: the rest is not part of it
    std::string m_carry;   // the start of a UTF-8 sequence that the next piece completes
    std::u16string m_decoded;
};

/// The content of `part` decoded by `decoder` piece by piece: each piece's text is appended to `text`, then
/// `take` is called (it may hand the text on and empty it; false stops). False when the bytes are not text of
/// the decoder's kind, or `take` stopped.
bool DecodePartText(GMimePart* part, CTextPieceDecoder& decoder, std::u16string& text,
                    const std::function<bool(std::u16string&)>& take);

/// The text of a part in the named `charset`, decoded into UTF-16 without an UTF-8 copy of it: the same text as
/// GMime's text of the part gives. False only for a null `charset`.
bool DecodeTextBody(const char* charset, GMimePart* part, std::u16string& out);

/// True when the bytes of `content` (read in their pieces) are valid UTF-8, as IsValidUtf8 tells of them whole;
/// false also when they cannot be read.
bool IsUtf8Content(const pst::AttachmentContent& content);

/// For a text body whose content the parser left in the mail file (not in memory) and that decodes to more than
/// `minimum` bytes: its UTF-16LE text, read from the file again and decoded in pieces each time it is written
/// (the part is kept alive by it); the same text DecodeTextBody (for `charset`) or, with a null `charset`, the
/// reading of bytes as UTF-8 or else ISO-8859-1 gives. Null otherwise (the text is then decoded whole). Finds
/// the size with one pass over the content (two when the bytes are not what their charset says, or are not
/// UTF-8 with no charset named).
pst::ValueContent TextLeftInFile(GMimePart* part, const char* charset, std::uint64_t minimum);

}  // namespace vt::rdo
