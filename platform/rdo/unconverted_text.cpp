#include "rdo/unconverted_text.h"

#include "cdo/gobject_ptr.h"
#include "os/text_convert.h"
#include "rdo/mime_content.h"

#include <gmime/gmime.h>

#include <bit>
#include <vector>

namespace vt::rdo {
namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16 text is handed on as held in memory");

/// The most bytes handed to the charset filter at once: its output buffer is five times its input.
constexpr std::size_t kConvertPiece = 64 * 1024;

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

void CTextPieceDecoder::FilterRelease::operator()(GMimeFilter* filter) const
{
    g_object_unref(filter);
}

CTextPieceDecoder::CTextPieceDecoder(Kind kind, const char* charset) : m_kind(kind)
{
    // The conversion GMime's text of a part goes through, fed the same bytes in other pieces: it holds a cut
    // sequence back for the next piece and drops invalid bytes one at a time wherever the pieces end. Without
    // one (a charset iconv does not know), GMime's text is the bytes as they are.
    if (kind == Kind::Charset && charset)
        m_filter.reset(g_mime_filter_charset_new(charset, "utf-8"));
}

CTextPieceDecoder::~CTextPieceDecoder() = default;
CTextPieceDecoder::CTextPieceDecoder(CTextPieceDecoder&&) noexcept = default;
CTextPieceDecoder& CTextPieceDecoder::operator=(CTextPieceDecoder&&) noexcept = default;

std::optional<CTextPieceDecoder::Kind> CTextPieceDecoder::KindOfCharset(const char* charset)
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

bool CTextPieceDecoder::FeedUtf8(std::string_view piece, std::u16string& out)
{
    std::string joined;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(piece);
        piece = joined;
    }
    // The converted text is read leniently, as GMime's text is: the conversion passes some sequences that are
    // not UTF-8 on (code points past U+10FFFF from UTF-8), and each of their bytes becomes U+FFFD. A cut
    // sequence waits for the next piece all the same: no sequence before it reaches into it.
    const bool lenient = m_kind == Kind::Charset;
    const std::size_t keep = IncompleteUtf8Tail(piece);
    const std::string_view whole = piece.substr(0, piece.size() - keep);
    if ((m_kind == Kind::Ascii && !IsAscii(whole)) || !DecodeUtf8(whole, m_decoded, !lenient))
        return false;
    out += m_decoded;
    m_carry.assign(piece.substr(piece.size() - keep));
    return true;
}

void CTextPieceDecoder::TakeConverted(std::string_view utf8, std::u16string& out)
{
    // GMime's text is a C string: it ends at the first zero byte of the conversion.
    if (const std::size_t zero = utf8.find('\0'); zero != std::string_view::npos) {
        utf8 = utf8.substr(0, zero);
        m_ended = true;
    }
    FeedUtf8(utf8, out);
    if (m_ended)
        EndConverted(out);
}

void CTextPieceDecoder::EndConverted(std::u16string& out)
{
    // A cut sequence at the end of the text: each of its bytes becomes U+FFFD.
    DecodeUtf8(m_carry, m_decoded, false);
    out += m_decoded;
    m_carry.clear();
    m_ended = true;
}

bool CTextPieceDecoder::Feed(std::string_view piece, std::u16string& out)
{
    if (m_kind == Kind::Charset) {
        if (!m_filter) {
            if (!m_ended)
                TakeConverted(piece, out);
            return true;
        }
        for (std::size_t at = 0; at < piece.size() && !m_ended; at += kConvertPiece) {
            const std::string_view part = piece.substr(at, kConvertPiece);
            char* converted = nullptr;
            std::size_t length = 0;
            std::size_t prespace = 0;
            // The filter only reads its input (held-back bytes are joined in a buffer of its own).
            g_mime_filter_filter(m_filter.get(), const_cast<char*>(part.data()), part.size(), 0, &converted, &length,
                                 &prespace);
            TakeConverted(std::string_view(converted, length), out);
        }
        return true;
    }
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
    return FeedUtf8(piece, out);
}

bool CTextPieceDecoder::Finish(std::u16string& out)
{
    if (m_kind == Kind::Charset && !m_ended) {
        // What the conversion held back: a cut sequence at the end, the return to the initial shift state.
        if (m_filter) {
            char none[1] = {};
            char* converted = nullptr;
            std::size_t length = 0;
            std::size_t prespace = 0;
            g_mime_filter_complete(m_filter.get(), none, 0, 0, &converted, &length, &prespace);
            TakeConverted(std::string_view(converted, length), out);
        }
        EndConverted(out);
    }
    return m_carry.empty();
}

bool DecodePartText(GMimePart* part, CTextPieceDecoder& decoder, std::u16string& text,
                    const std::function<bool(std::u16string&)>& take)
{
    bool ok = true;
    ReadPartContent(part, [&](std::string_view piece) {
        ok = decoder.Feed(piece, text) && take(text);
        return ok;
    });
    return ok && decoder.Finish(text) && take(text);
}

bool DecodeTextBody(const char* charset, GMimePart* part, std::u16string& out)
{
    if (!charset)
        return false;
    const auto keep = [](std::u16string&) { return true; };
    out.clear();
    out.reserve(DecodedSizeBound(part));
    // Bytes that need no table are decoded straight; those that are not what their charset says (and any other
    // charset) go through the conversion.
    if (const std::optional<CTextPieceDecoder::Kind> kind = CTextPieceDecoder::KindOfCharset(charset)) {
        CTextPieceDecoder decoder(*kind);
        if (DecodePartText(part, decoder, out, keep))
            return true;
        out.clear();
    }
    CTextPieceDecoder decoder(CTextPieceDecoder::Kind::Charset, charset);
    return DecodePartText(part, decoder, out, keep);
}

bool IsUtf8Content(const pst::AttachmentContent& content)
{
    CTextPieceDecoder decoder(CTextPieceDecoder::Kind::AnyUtf8);
    std::u16string text;
    const bool read = content.Read([&](std::string_view piece) {
        text.clear();
        return decoder.Feed(piece, text);
    });
    return read && decoder.Finish(text);
}

namespace {

/// The UTF-16LE text of a part read from its file, checked to give the size it gave when first read.
class CPartText : public pst::AttachmentContent {
public:
    CPartText(CGObjectPtr<GMimePart> part, CTextPieceDecoder::Kind kind, std::string charset, std::uint64_t size)
        : m_part(std::move(part)), m_kind(kind), m_charset(std::move(charset)), m_size(size)
    {
    }
    std::uint64_t Size() const override { return m_size; }
    bool Read(const pst::BytePieceSink& sink) const override
    {
        return Pass(m_part.Get(), m_kind, m_charset, &sink) == m_size;
    }

    /// The UTF-16LE bytes of the part's text as `kind`, handed to `sink` when given; their count, or none when
    /// the bytes are not of that kind (or `sink` stopped).
    static std::optional<std::uint64_t> Pass(GMimePart* part, CTextPieceDecoder::Kind kind,
                                             const std::string& charset, const pst::BytePieceSink* sink)
    {
        CTextPieceDecoder decoder(kind, charset.c_str());
        std::u16string text;
        std::uint64_t bytes = 0;
        const bool ok = DecodePartText(part, decoder, text, [&](std::u16string& piece) {
            bytes += piece.size() * 2;
            const bool taken =
                !sink || piece.empty() ||
                (*sink)(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size() * 2));
            piece.clear();
            return taken;
        });
        if (!ok)
            return std::nullopt;
        return bytes;
    }

private:
    CGObjectPtr<GMimePart> m_part;
    CTextPieceDecoder::Kind m_kind;
    std::string m_charset;
    std::uint64_t m_size;
};

}  // namespace

pst::ValueContent TextLeftInFile(GMimePart* part, const char* charset, std::uint64_t minimum)
{
    using Kind = CTextPieceDecoder::Kind;
    if (!ReadableInPiecesFromFile(part, minimum))
        return nullptr;
    // The decodings in the order the whole text tries them: the first that fits the bytes gives the text.
    std::vector<Kind> kinds;
    if (!charset) {
        kinds = {Kind::AnyUtf8, Kind::AnyLatin1};
    } else {
        if (const std::optional<Kind> named = CTextPieceDecoder::KindOfCharset(charset))
            kinds.push_back(*named);
        kinds.push_back(Kind::Charset);
    }
    const std::string name = charset ? charset : "";
    for (const Kind kind : kinds) {
        const std::optional<std::uint64_t> size = CPartText::Pass(part, kind, name, nullptr);
        if (!size)
            continue;
        if (*size <= minimum)
            return nullptr;
        return std::make_shared<CPartText>(CGObjectPtr<GMimePart>::Ref(part), kind, name, *size);
    }
    return nullptr;
}

}  // namespace vt::rdo
