#include "rdo/unconverted_text.h"

#include "cdo/gobject_ptr.h"
#include "os/text_convert.h"
#include "rdo/mime_content.h"

#include <gmime/gmime.h>

#include <bit>

namespace vt::rdo {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16 text is handed on as held in memory");

/// How many bytes at the end of `s` start a UTF-8 sequence that the next piece completes (0 to 3).
std::size_t IncompleteUtf8Tail(std::string_view s)
{
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

}  // namespace

std::optional<CUnconvertedTextDecoder::Kind> CUnconvertedTextDecoder::KindOfCharset(const char* charset)
{
    if (!charset)
        return std::nullopt;
    if (g_ascii_strcasecmp(charset, "utf-8") == 0)
        return Kind::Utf8;
    if (g_ascii_strcasecmp(charset, "iso-8859-1") == 0)
        return Kind::Latin1;
    if (g_ascii_strcasecmp(charset, "us-ascii") == 0)
        return Kind::Ascii;
    return std::nullopt;
}

bool CUnconvertedTextDecoder::Feed(std::string_view piece, std::u16string& out)
{
    const bool anyBytes = m_kind == Kind::AnyUtf8 || m_kind == Kind::AnyLatin1;
    if (!anyBytes && piece.find('\0') != std::string_view::npos)
        return false;
    if (m_kind == Kind::Latin1 || m_kind == Kind::AnyLatin1) {
        // Every byte is the code point of its character.
        const std::size_t at = out.size();
        out.resize(at + piece.size());
        for (std::size_t i = 0; i < piece.size(); ++i)
            out[at + i] = static_cast<unsigned char>(piece[i]);
        return true;
    }
    std::string joined;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(piece);
        piece = joined;
    }
    const std::size_t keep = IncompleteUtf8Tail(piece);
    const std::string_view whole = piece.substr(0, piece.size() - keep);
    if ((m_kind == Kind::Ascii && !IsAscii(whole)) || !DecodeUtf8(whole, m_decoded, true))
        return false;
    out += m_decoded;
    m_carry.assign(piece.substr(piece.size() - keep));
    return true;
}

bool DecodeUnconvertedText(const char* charset, GMimePart* part, std::u16string& out)
{
    const std::optional<CUnconvertedTextDecoder::Kind> kind = CUnconvertedTextDecoder::KindOfCharset(charset);
    if (!kind)
        return false;
    // The content comes in pieces (a large part is read from the file), each decoded straight into the text.
    out.clear();
    out.reserve(DecodedSizeBound(part));
    CUnconvertedTextDecoder decoder(*kind);
    bool ok = true;
    ReadPartContent(part, [&](std::string_view piece) {
        ok = decoder.Feed(piece, out);
        return ok;
    });
    return ok && decoder.EndedWhole();
}

namespace {

/// The UTF-16LE text of a part read from its file, checked to give the size it gave when first read.
class CPartText : public pst::AttachmentContent {
public:
    CPartText(CGObjectPtr<GMimePart> part, CUnconvertedTextDecoder::Kind kind, std::uint64_t size)
        : m_part(std::move(part)), m_kind(kind), m_size(size)
    {
    }
    std::uint64_t Size() const override { return m_size; }
    bool Read(const pst::BytePieceSink& sink) const override { return Pass(m_part.Get(), m_kind, &sink) == m_size; }

    /// The UTF-16LE bytes of the part's text as `kind`, handed to `sink` when given; their count, or none when
    /// the bytes are not of that kind (or `sink` stopped).
    static std::optional<std::uint64_t> Pass(GMimePart* part, CUnconvertedTextDecoder::Kind kind,
                                             const pst::BytePieceSink* sink)
    {
        CUnconvertedTextDecoder decoder(kind);
        std::u16string text;
        std::uint64_t bytes = 0;
        bool ok = true;
        ReadPartContent(part, [&](std::string_view piece) {
            text.clear();
            ok = decoder.Feed(piece, text);
            bytes += text.size() * 2;
            ok = ok && (!sink || text.empty() ||
                        (*sink)(std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2)));
            return ok;
        });
        if (!ok || !decoder.EndedWhole())
            return std::nullopt;
        return bytes;
    }

private:
    CGObjectPtr<GMimePart> m_part;
    CUnconvertedTextDecoder::Kind m_kind;
    std::uint64_t m_size;
};

}  // namespace

pst::ValueContent TextLeftInFile(GMimePart* part, const char* charset, std::uint64_t minimum)
{
    using Kind = CUnconvertedTextDecoder::Kind;
    const std::optional<Kind> named = charset ? CUnconvertedTextDecoder::KindOfCharset(charset) : Kind::AnyUtf8;
    if (!named || !ReadableInPiecesFromFile(part, minimum))
        return nullptr;
    Kind kind = *named;
    std::optional<std::uint64_t> size = CPartText::Pass(part, kind, nullptr);
    if (!size && kind == Kind::AnyUtf8) {
        kind = Kind::AnyLatin1;
        size = CPartText::Pass(part, kind, nullptr);
    }
    if (!size || *size <= minimum)
        return nullptr;
    return std::make_shared<CPartText>(CGObjectPtr<GMimePart>::Ref(part), kind, *size);
}

}  // namespace vt::rdo
