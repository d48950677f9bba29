/*
 * Builds the pieces of a MIME mail as text and streams one multipart/mixed mail to a sink the
 * caller supplies. The free functions make strings for header fields and content: encoded words,
 * parameters, quoted-printable bodies, dates and boundaries. CMimeComposer writes only what it is
 * given, and its calls must come in order: header fields, EndHeader with a boundary, BeginPart,
 * WriteContent and EndPart for each part, then Finish. Every byte passes through Put into one
 * buffer. The buffer goes to the sink once it reaches 1 MiB and again at Finish, and the first
 * sink failure makes every later call return false.
 */
#include "mailbox/mime_composer.h"

#include "mailbox/base64.h"
#include "os/text_convert.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace vt {

namespace {
// Longest line the quoted-printable output may have, counting the '=' of a soft break.
constexpr std::size_t kMaxEncodedLine = 76;
// Buffer size (1 MiB) at which Put hands the bytes to the sink.
constexpr std::size_t kFlushSize = 1 << 20;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

std::string MakeEncodedWord(std::wstring_view text)
{
    std::string utf8 = ToUtf8(text);
    std::string encoded;
    std::string word = "=?utf-8?B?";
    // Chunks keep EncodeBase64's int length in range however long the text is.
    constexpr std::size_t kChunk = 3 * (1 << 20);
    // 3 MiB is a multiple of 3, so every chunk but the last encodes to whole four-character groups
    // with no '=' padding, and the pieces join into one base64 text.
    for (std::size_t pos = 0; pos < utf8.size(); pos += kChunk) {
        std::size_t n = std::min(kChunk, utf8.size() - pos);
        EncodeBase64(encoded, reinterpret_cast<const std::uint8_t*>(utf8.data() + pos), static_cast<int>(n));
        word += encoded;
    }
    word += "?=";
    return word;
}

std::string WithParameter(std::string_view value, std::string_view name, std::string_view parameter)
{
    std::string out(value);
    out += "; ";
    out += name;
    out += "=\"";
    out += parameter;
    out += '"';
    return out;
}

std::string EncodeQuotedPrintable(std::string_view in)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(in.size() + in.size() / 8 + 16);
    std::size_t lineStart = 0;                        // where the current output line starts in `out`
    std::size_t afterBlank = std::string::npos;       // position after the line's last literal blank or tab
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = in[i];
        // Line breaks are copied unchanged and start a new output line; the CR and LF of a pair
        // pass through one at a time.
        if (IsLineBreak(c)) {
            out.push_back(c);
            lineStart = out.size();
            afterBlank = std::string::npos;
            continue;
        }
        unsigned char u = static_cast<unsigned char>(c);
        bool endsLine = i + 1 == n || IsLineBreak(in[i + 1]);
        char token[3];
        std::size_t tokenLength = 1;
        bool blank = c == ' ' || c == '\t';
        bool literal = blank ? !endsLine : (u >= 33 && u <= 126 && c != '=');
        if (c == '.' && i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n' && i + 2 < n && in[i + 1] == '\r'
            && in[i + 2] == '\n')
            literal = false;   // a line holding only "." would end the mail in SMTP
        if (literal) {
            token[0] = c;
        } else {
            token[0] = '=';
            token[1] = kHex[u >> 4];
            token[2] = kHex[u & 15];
            tokenLength = 3;
        }
        std::size_t lineLength = out.size() - lineStart;
        // 75 leaves room for the '=' of a soft break, and a token that ends its line needs none,
        // so it may reach 76. Example: after 75 characters, one more 'a' ends the line at 76 when
        // a CR, an LF or the end follows; otherwise a soft break comes first.
        bool fits = lineLength + tokenLength <= kMaxEncodedLine - 1
                    || (endsLine && lineLength + tokenLength <= kMaxEncodedLine);
        if (!fits) {
            // Breaks after the last literal blank when the text moved to the new line, plus this
            // token, still fits in 75. The inserted "=\r\n" leaves the blank inside the earlier
            // line, not at its end. Otherwise the break goes at the current end.
            if (afterBlank != std::string::npos && afterBlank > lineStart
                && out.size() - afterBlank + tokenLength <= kMaxEncodedLine - 1) {
                out.insert(afterBlank, "=\r\n");
                // Three is the length of the inserted soft break.
                lineStart = afterBlank + 3;
            } else {
                out += "=\r\n";
                lineStart = out.size();
            }
            // Blanks before the break belong to the finished line and can no longer be break
            // points.
            afterBlank = std::string::npos;
        }
        out.append(token, tokenLength);
        // Only literal blanks are break points; an encoded =20 or =09 never is.
        if (blank && literal)
            afterBlank = out.size();
    }
    return out;
}

std::string FormatMailDate(const CivilTime& local)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // utcOffset is treated as seconds: 3600 gives 60 minutes and "+0100", and -19800 gives 330
    // minutes and "-0530".
    long offset = local.utcOffset;
    char sign = offset >= 0 ? '+' : '-';
    long absolute = std::labs(offset) / 60;
    char text[80];
    // The modular indexes keep any weekday, even a negative one, inside the day table; months 1 to
    // 12 map to Jan to Dec.
    std::snprintf(text, sizeof(text), "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[(local.weekday % 7 + 7) % 7],
                  local.day, kMonths[(local.month - 1 + 12) % 12], local.year, local.hour, local.minute, local.second,
                  sign, absolute / 60, absolute % 60);
    return text;
}

std::string MakeBoundary()
{
    static std::mutex lock;
    static int counter = 0;
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> number(0, 32767);
    // The lock guards the counter and the shared generator, which is also drawn from inside the
    // snprintf below.
    std::lock_guard<std::mutex> guard(lock);
    // Cycles 1, 2, ..., 9, 1: when the counter is 9, 9 % 9 + 1 gives 1.
    counter = counter % 9 + 1;
    char text[64];
    std::snprintf(text, sizeof(text), "__=_Part_Boundary_%03d_%06d.%06d", counter, number(random), number(random));
    return text;
}

CMimeComposer::CMimeComposer(std::function<bool(std::string_view)> sink) : m_sink(std::move(sink)) {}

bool CMimeComposer::Put(std::string_view bytes)
{
    // Once the sink has failed, bytes are dropped and every call reports false.
    if (!m_ok)
        return false;
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushSize)
        return Flush();
    return true;
}

bool CMimeComposer::Flush()
{
    if (m_ok && !m_buffer.empty())
        m_ok = m_sink(m_buffer);
    // The buffer is emptied even when the sink fails, so bytes that failed are never sent again.
    m_buffer.clear();
    return m_ok;
}

bool CMimeComposer::AddHeaderField(std::string_view name, std::string_view value)
{
    // Only the last result is returned, but a failure in an earlier Put stays in m_ok and makes
    // this last Put false too.
    Put(name);
    Put(": ");
    Put(value);
    return Put("\r\n");
}

bool CMimeComposer::EndHeader(const std::string& boundary)
{
    // BeginPart and Finish write the stored boundary, so EndHeader must come before them.
    m_boundary = boundary;
    AddHeaderField("Content-Type", WithParameter("multipart/mixed", "boundary", boundary));
    return Put("\r\n");
}

bool CMimeComposer::BeginPart(const std::vector<Field>& fields)
{
    Put("--");
    Put(m_boundary);
    Put("\r\n");
    for (const Field& field : fields)
        AddHeaderField(field.first, field.second);
    return Put("\r\n");
}

bool CMimeComposer::WriteContent(std::string_view bytes) { return Put(bytes); }

bool CMimeComposer::EndPart() { return Put("\r\n"); }

bool CMimeComposer::Finish()
{
    Put("--");
    Put(m_boundary);
    Put("--\r\n");
    // Flush sends whatever is left below the 1 MiB threshold, and its result also reports any
    // earlier failure.
    return Flush();
}

}  // namespace vt
