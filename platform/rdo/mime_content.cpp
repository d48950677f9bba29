/*
 * Undoes a MIME leaf part's transfer encoding, choosing the path by where GMime left the content.
 * Content in a memory stream is viewed in place through MemoryBytes and decoded in one pass: a
 * table-driven base64 decoder, GMime's quoted-printable step, or a plain copy. Content still in
 * the mail file goes through a GMime filter stream, either whole or in pieces. ReadPartContent
 * hands either kind to a sink, and ContentLeftInFile measures a file-backed part with one streamed
 * pass, then wraps it in a CPartContent that streams it again on each read and checks it against
 * that size.
 */
#include "rdo/mime_content.h"

#include "cdo/gobject_ptr.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vt::rdo {
namespace {

// Both markers lie above 63, so a table entry below 64 is always a sextet value and neither marker
// can be mistaken for one.
constexpr unsigned char kSkip = 0x80;  // not in the alphabet
constexpr unsigned char kPad = 0x40;   // "="

// Built at compile time: each byte maps to its base64 sextet (0 to 63), to kPad for "=", or to
// kSkip for everything else.
constexpr std::array<unsigned char, 256> MakeBase64Table()
{
    std::array<unsigned char, 256> t{};
    for (auto& v : t)
        v = kSkip;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = i;
    t['='] = kPad;
    return t;
}

constexpr std::array<unsigned char, 256> kBase64 = MakeBase64Table();

// The sextet of each character already moved to its place in a quartet's 24 bits; kNotSextet marks "=" and
// characters outside the alphabet, so that one test tells whether four characters make a plain quartet.
constexpr std::uint32_t kNotSextet = 0x80000000u;

// One table per position in the quartet, so four lookups ORed together give the 24 bits with no
// shifting at run time; a non-sextet byte contributes bit 31, which no shifted sextet can reach
// because the highest is 63 << 18.
constexpr std::array<std::uint32_t, 256> MakeShiftedTable(int shift)
{
    std::array<std::uint32_t, 256> t{};
    for (std::size_t c = 0; c < 256; ++c)
        t[c] = kBase64[c] < 64 ? static_cast<std::uint32_t>(kBase64[c]) << shift : kNotSextet;
    return t;
}

constexpr std::array<std::uint32_t, 256> kSextet0 = MakeShiftedTable(18);
constexpr std::array<std::uint32_t, 256> kSextet1 = MakeShiftedTable(12);
constexpr std::array<std::uint32_t, 256> kSextet2 = MakeShiftedTable(6);
constexpr std::array<std::uint32_t, 256> kSextet3 = MakeShiftedTable(0);

/// The 24 bits of the quartet at p, or a value with kNotSextet set when it is no plain quartet.
inline std::uint32_t Quartet(const unsigned char* p)
{
    // Example: "QUJD" gives 16<<18 | 20<<12 | 9<<6 | 3 = 0x414243; a single "=" or line break
    // among the four sets bit 31.
    return kSextet0[p[0]] | kSextet1[p[1]] | kSextet2[p[2]] | kSextet3[p[3]];
}

// Writes the low 24 bits of v as three bytes, most significant first, and returns the position
// after them.
inline unsigned char* PutTriplet(unsigned char* o, std::uint32_t v)
{
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
    return o + 3;
}

/// Content through GMime's stream and decoding filter in pieces, for content that is not held in memory.
void StreamThroughFilters(GMimeStream* src, GMimeContentEncoding encoding,
                          const std::function<bool(std::string_view)>& sink)
{
    // Rewinds first so that bytes read earlier are not skipped; with no filter added (7bit, 8bit,
    // binary) the filter stream passes the bytes unchanged.
    g_mime_stream_reset(src);
    CGObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(src));
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        // FALSE selects decoding rather than encoding.
        CGObjectPtr<GMimeFilter> filter(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.Get()), filter.Get());
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const gssize n = g_mime_stream_read(filtered.Get(), buffer.data(), buffer.size());
        // A read of zero or less ends the loop, and so does a sink that returns false; the caller
        // is not told which of the two happened.
        if (n <= 0 || !sink(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            break;
    }
}

/// Content through GMime's stream and decoding filter, for content that is not held in memory.
std::string DecodeThroughStreams(GMimeStream* src, GMimeContentEncoding encoding)
{
    std::string out;
    g_mime_stream_reset(src);
    CGObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(src));
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        CGObjectPtr<GMimeFilter> filter(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.Get()), filter.Get());
    }
    // The raw length only sets a reservation: base64 is reserved at three quarters plus four (4000
    // raw bytes reserve 3004), and the other encodings at the raw length.
    const gint64 length = g_mime_stream_length(src);
    if (length > 0)
        out.reserve(static_cast<std::size_t>(encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 4 : length));
    std::vector<char> buffer(16 * 1024);
    for (;;) {
        const gssize n = g_mime_stream_read(filtered.Get(), buffer.data(), buffer.size());
        if (n <= 0)
            break;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return out;
}

/// The bytes a memory stream covers (from its start to its end), or false when `src` is no memory stream.
bool MemoryBytes(GMimeStream* src, std::string_view& bytes)
{
    // Only a memory stream with a byte array qualifies; a file-backed part fails here and is read
    // through filter streams instead.
    if (!GMIME_IS_STREAM_MEM(src))
        return false;
    GByteArray* array = GMIME_STREAM_MEM(src)->buffer;
    if (!array)
        return false;
    // After a reset the position is the stream's own start, which may lie inside a larger array,
    // so tell gives the offset of this part's bytes within it.
    if (g_mime_stream_reset(src) != 0)
        return false;
    const gint64 start = g_mime_stream_tell(src);
    const gint64 length = g_mime_stream_length(src);
    if (start < 0 || length < 0 || static_cast<guint64>(start) > array->len)
        return false;
    // Clips the view to what the array actually holds past the start, in case the stream's length
    // reaches beyond it; the view points into the array rather than copying it.
    const std::size_t available = array->len - static_cast<std::size_t>(start);
    bytes = std::string_view(reinterpret_cast<const char*>(array->data) + start,
                             std::min<std::size_t>(available, static_cast<std::size_t>(length)));
    return true;
}

}  // namespace

void AppendBase64Decoded(std::string_view text, std::string& out)
{
    // Sized up front for the most that can be produced: three bytes per four characters, plus
    // three for a last quartet cut short by "=". The string is then cut back to what was written,
    // so empty text appends nothing.
    const std::size_t base = out.size();
    out.resize(base + text.size() / 4 * 3 + 3);
    auto* o = reinterpret_cast<unsigned char*>(out.data() + base);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // saved gathers the sextets of a quartet being built byte by byte and n counts them; the fast
    // loops run only when n is 0, at a quartet boundary.
    std::uint32_t saved = 0;
    int n = 0;
    while (p < end) {
        // Whole quartets of alphabet characters: the common case, four at a time.
        if (n == 0) {
            // A line break or "=" in either quartet drops to the four-at-a-time loop and then to
            // the byte loop. The byte loop skips the character and returns here at the next
            // boundary, so with 76-character lines the fast loops take all 19 quartets and the
            // byte loop takes only the break.
            while (end - p >= 8) {
                const std::uint32_t v = Quartet(p);
                const std::uint32_t w = Quartet(p + 4);
                if ((v | w) & kNotSextet)
                    break;
                o = PutTriplet(PutTriplet(o, v), w);
                p += 8;
            }
            while (end - p >= 4) {
                const std::uint32_t v = Quartet(p);
                if (v & kNotSextet)
                    break;
                o = PutTriplet(o, v);
                p += 4;
            }
            // Stops here when the fast loops consumed everything, so *p is never read past the
            // end.
            if (p == end)
                break;
        }
        // Bytes outside the alphabet, such as CR, LF and spaces, are skipped without changing n,
        // so a quartet may span a line break.
        const unsigned char rank = kBase64[*p++];
        if (rank == kSkip)
            continue;
        if (rank == kPad) {
            // The end of the data: "=" counts as a zero sextet of its quartet.
            saved <<= 6;
            ++n;
            // Example "QUI=": three sextets make saved 0x10508, the "=" shifts it to 0x414200 with
            // n at 4, and the bytes 0x41 0x42 come out. For "QQ==" the first "=" makes n 3, the
            // extra shift completes 24 bits, and one byte 0x41 comes out. A "=" after fewer than
            // two sextets gives nothing.
            if (n > 2) {
                if (n < 4)
                    saved <<= 6;
                *o++ = static_cast<unsigned char>(saved >> 16);
                if (n == 4)
                    *o++ = static_cast<unsigned char>(saved >> 8);
            }
            // Everything after the first "=" is ignored, including any further quartets.
            break;
        }
        saved = (saved << 6) | rank;
        // A quartet gathered across skipped characters is written here, and resetting n lets the
        // fast loops resume.
        if (++n == 4) {
            o = PutTriplet(o, saved);
            saved = 0;
            n = 0;
        }
    }
    out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()));
}

std::size_t DecodedSizeBound(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* src = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    const gint64 length = src ? g_mime_stream_length(src) : -1;
    if (length <= 0)
        return 0;
    const auto bytes = static_cast<std::size_t>(length);
    // The base64 bound is three bytes per four plus four, so 1000 raw bytes bound it at 754; the
    // other encodings are bounded by the raw length. Unknown or zero length gives 0, which never
    // exceeds any minimum.
    return g_mime_data_wrapper_get_encoding(wrapper) == GMIME_CONTENT_ENCODING_BASE64 ? bytes / 4 * 3 + 4 : bytes;
}

void ReadPartContent(GMimePart* part, const std::function<bool(std::string_view)>& sink)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* src = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (!src)
        return;
    std::string_view bytes;
    // Content in memory is decoded whole and passed in a single call whose return value is not
    // checked, so a large part is held in full only in that case.
    if (!MemoryBytes(src, bytes)) {
        StreamThroughFilters(src, g_mime_data_wrapper_get_encoding(wrapper), sink);
        return;
    }
    const std::string content = DecodePartContent(part);
    sink(content);
}

namespace {

/// The decoded content of a part read from its file, checked to give the size it gave when first read.
class CPartContent : public pst::AttachmentContent {
public:
    // Holds its own reference to the part, so the content can still be read after the caller's
    // reference is gone.
    CPartContent(CGObjectPtr<GMimePart> part, std::uint64_t size) : m_part(std::move(part)), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    bool Read(const pst::BytePieceSink& sink) const override
    {
        // Each Read decodes the part again from the start. The piece that would push the total
        // past m_size is never passed to the sink, and a shorter total also gives false, so
        // content that changed since it was measured fails instead of giving bytes of another
        // length.
        std::uint64_t seen = 0;
        bool stopped = false;
        ReadPartContent(m_part.Get(), [&](std::string_view piece) {
            seen += piece.size();
            stopped = seen > m_size || !sink(piece);
            return !stopped;
        });
        return !stopped && seen == m_size;
    }

private:
    CGObjectPtr<GMimePart> m_part;
    std::uint64_t m_size;
};

}  // namespace

bool ReadableInPiecesFromFile(GMimePart* part, std::uint64_t minimum)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* src = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    std::string_view held;
    // Uuencoded parts, parts held in memory and parts whose bound is at most minimum all give
    // false; since the bound is only an upper estimate, a true answer does not guarantee the exact
    // size exceeds minimum.
    return src && !MemoryBytes(src, held) &&
           g_mime_data_wrapper_get_encoding(wrapper) != GMIME_CONTENT_ENCODING_UUENCODE &&
           DecodedSizeBound(part) > minimum;
}

std::shared_ptr<const pst::AttachmentContent> ContentLeftInFile(GMimePart* part, std::uint64_t minimum)
{
    // The cheap bound test comes first, so small parts are never streamed just to be measured.
    if (!ReadableInPiecesFromFile(part, minimum))
        return nullptr;
    std::uint64_t size = 0;
    ReadPartContent(part, [&](std::string_view piece) {
        size += piece.size();
        return true;
    });
    // The bound counts the line breaks of base64 text as data, so the exact decoded size can still
    // be at or below minimum, and such a part is refused after the pass.
    if (size <= minimum)
        return nullptr;
    // The size measured here is what every later Read must reproduce exactly.
    return std::make_shared<CPartContent>(CGObjectPtr<GMimePart>::Ref(part), size);
}

std::string DecodePartContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return {};
    GMimeStream* src = g_mime_data_wrapper_get_stream(wrapper);
    if (!src)
        return {};
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    std::string_view bytes;
    // Uuencode always goes through streams, even from memory, because only base64 and
    // quoted-printable have in-place decoders here.
    if (encoding == GMIME_CONTENT_ENCODING_UUENCODE || !MemoryBytes(src, bytes))
        return DecodeThroughStreams(src, encoding);
    std::string out;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
        AppendBase64Decoded(bytes, out);
    } else if (encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
        // Quoted-printable decoding never gives more bytes than it reads, so the input size plus a
        // small margin is enough; the string is then cut to the count the step returns, with state
        // and save starting from zero.
        out.resize(bytes.size() + 3);
        int state = 0;
        guint32 save = 0;
        const std::size_t n =
            g_mime_encoding_quoted_decode_step(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                               reinterpret_cast<unsigned char*>(out.data()), &state, &save);
        out.resize(n);
    } else {
        // Any other encoding is copied unchanged.
        out.assign(bytes);
    }
    return out;
}

}  // namespace vt::rdo
