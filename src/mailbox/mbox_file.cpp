// CMboxFile: opening a mailbox and building its mail-offset index (mbox and ".imm").
#include "mailbox/mbox_file.h"

#include "os/busy_flag.h"
#include "os/mapping_guard.h"
#include "os/user_messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <mutex>
#include <utility>

namespace vt {
namespace {

// The stop flag is tested, and the buffer of the read-through walk refilled, at least this often.
constexpr std::uint64_t kChunkBytes = 64 * 1024;
// The read-through walk reads this much at a time.
constexpr std::uint64_t kReadBytes = 64 * 1024;

constexpr char kFromLine[] = "From ";                 // after the line feed: an mbox separator line
constexpr std::uint64_t kFromWindow = 6;              // line feed + "From "
constexpr char kMimeLine[] = "MIME-Version: 1.0";     // after the line feed: an ".imm" header line
constexpr std::uint64_t kMimeLineLength = 17;
constexpr std::uint64_t kMimeWindow = 18;             // line feed + "MIME-Version: 1.0"
constexpr int kLinesAfterMime = 8;                    // lines after "MIME-Version: 1.0" that may name a field
constexpr int kMaxPairsBack = 10;                     // line ends the backward search passes at most

// Which header field begins at a line start; bit values.
constexpr unsigned kFieldTo = 1;
constexpr unsigned kFieldFrom = 2;
constexpr unsigned kFieldSubject = 4;
constexpr unsigned kAllFields = kFieldTo | kFieldFrom | kFieldSubject;

bool BytesAre(const std::uint8_t* p, const char* text, std::size_t n)
{
    return std::memcmp(p, text, n) == 0;
}

/// The field whose name and colon start the line at `p`; `avail` bytes are there.
unsigned FieldAt(const std::uint8_t* p, std::uint64_t avail)
{
    if (avail >= 3 && BytesAre(p, "To:", 3))
        return kFieldTo;
    if (avail >= 5 && BytesAre(p, "From:", 5))
        return kFieldFrom;
    if (avail >= 8 && BytesAre(p, "Subject:", 8))
        return kFieldSubject;
    return 0;
}

/// True when a line starting at `p` (with `avail` bytes there) begins with "Subject:", "To:" or "From:".
bool LineNamesField(const std::uint8_t* p, std::uint64_t avail)
{
    return FieldAt(p, avail) != 0;
}

/// True when the line starting at `p` is empty: a line feed, or a carriage return and a line feed.
bool LineIsEmpty(const std::uint8_t* p, std::uint64_t avail)
{
    return (avail >= 1 && p[0] == '\n') || (avail >= 2 && p[0] == '\r' && p[1] == '\n');
}

// ---- Progress in per mille -------------------------------------------------------------------------------

/// Sends the reader's progress messages: the position only when its per-mille value changes.
class CIndexProgress {
public:
    CIndexProgress(CMessageTarget* target, std::uint64_t length) : m_target(target), m_length(length) {}

    void Begin()
    {
        SendMessageTo(m_target, WM_SET_PROGRESS_RANGE, 0, 1000);
        SendMessageTo(m_target, WM_SET_PROGRESS_POS, 0, 0);
        m_last = 0;
    }

    /// The value the bar shows at walk position `pos` (positions are reported at every 100th byte).
    std::uint64_t PerMille(std::uint64_t pos) const { return pos / 100 * 100 * 1000 / m_length; }

    void At(std::uint64_t pos)
    {
        const std::uint64_t value = PerMille(pos);
        if (value != m_last) {
            m_last = value;
            SendMessageTo(m_target, WM_SET_PROGRESS_POS, static_cast<WPARAM>(value), 0);
        }
    }

    /// The first position after `pos` at which the per-mille value changes.
    std::uint64_t NextChange(std::uint64_t pos) const
    {
        const std::uint64_t wanted = PerMille(pos) + 1;
        std::uint64_t next = (wanted * m_length + 999) / 1000;
        next = (next + 99) / 100 * 100;
        return std::max(next, pos + 1);
    }

    void End() { SendMessageTo(m_target, WM_SET_PROGRESS_POS, 1000, 0); }

private:
    CMessageTarget* m_target;
    std::uint64_t m_length;
    std::uint64_t m_last = 0;
};

// ---- Byte sources for the forward header search ----------------------------------------------------------

/// Bytes of a mapping (or any buffer holding the whole file).
class CMemorySource {
public:
    CMemorySource(const std::uint8_t* data, std::uint64_t length) : m_data(data), m_length(length) {}
    std::uint64_t Length() const { return m_length; }
    bool LineNamesFieldAt(std::uint64_t pos) { return pos < m_length && LineNamesField(m_data + pos, m_length - pos); }
    bool LineIsEmptyAt(std::uint64_t pos) { return pos < m_length && LineIsEmpty(m_data + pos, m_length - pos); }
    /// Moves `pos` to the start of the next line; false when no line feed ends this one.
    bool SkipLine(std::uint64_t& pos)
    {
        if (pos >= m_length)
            return false;
        const void* lf = std::memchr(m_data + pos, '\n', static_cast<std::size_t>(m_length - pos));
        if (!lf)
            return false;
        pos = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(lf) - m_data) + 1;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_length;
};

/// Bytes read from an open file through a window of its own; a short read counts as the end of the file.
class CFileSource {
public:
    CFileSource(const CBinaryFile& file, std::uint64_t length) : m_file(file), m_length(length) {}
    std::uint64_t Length() const { return m_length; }
    bool LineNamesFieldAt(std::uint64_t pos)
    {
        if (pos >= m_length)
            return false;
        const auto [p, n] = At(pos, static_cast<std::size_t>(std::min<std::uint64_t>(8, m_length - pos)));
        return LineNamesField(p, n);
    }
    bool LineIsEmptyAt(std::uint64_t pos)
    {
        if (pos >= m_length)
            return false;
        const auto [p, n] = At(pos, static_cast<std::size_t>(std::min<std::uint64_t>(2, m_length - pos)));
        return LineIsEmpty(p, n);
    }
    bool SkipLine(std::uint64_t& pos)
    {
        while (pos < m_length) {
            const auto [p, n] = At(pos, 1);
            if (n == 0)
                return false;
            if (const void* lf = std::memchr(p, '\n', n)) {
                pos += static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(lf) - p) + 1;
                return true;
            }
            pos += n;
        }
        return false;
    }

private:
    /// The bytes from `pos` on that the window holds, read anew from `pos` when it holds fewer than `need`.
    std::pair<const std::uint8_t*, std::size_t> At(std::uint64_t pos, std::size_t need)
    {
        if (pos < m_start || pos + need > m_start + m_buffer.size()) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, m_length - pos));
            m_buffer.resize(want);
            m_buffer.resize(m_file.ReadAt(pos, m_buffer.data(), want));
            m_start = pos;
        }
        return {m_buffer.data() + (pos - m_start), static_cast<std::size_t>(m_start + m_buffer.size() - pos)};
    }

    const CBinaryFile& m_file;
    std::uint64_t m_length;
    std::uint64_t m_start = 0;
    std::vector<std::uint8_t> m_buffer;
};

/// The forward header search: does one of the eight lines after the "MIME-Version: 1.0" line that follows
/// the line feed at `lf` begin with a field name? (The line this line feed ends is empty; the next one is
/// the "MIME-Version: 1.0" line itself, which never names a field.) The search ends at the empty line that
/// closes the header block: a "From:" line in a short body or in the next mail's header names no field of
/// this one, and taking it would leave this mail's own From, To and Subject lines at the end of the mail
/// before.
template <class Source>
bool FieldFollowsMimeLine(Source& source, std::uint64_t lf)
{
    std::uint64_t pos = lf + 1;
    if (!source.SkipLine(pos))
        return false;
    for (int line = 0; line < kLinesAfterMime; ++line) {
        if (source.LineIsEmptyAt(pos))
            return false;
        if (source.LineNamesFieldAt(pos))
            return true;
        if (!source.SkipLine(pos))
            return false;
    }
    return false;
}

// ---- The backward header search over the line ends seen so far ------------------------------------------

/// Where the line end whose line feed is at `lf` begins: at the carriage return before it, if there is one.
std::uint64_t LineEndStart(std::uint64_t lf, bool carriageReturnBefore)
{
    return carriageReturnBefore ? lf - 1 : lf;
}

/// The last line ends (CR LF, or a bare line feed) the walk passed, newest last, each with the field that
/// begins the line after it. A mailbox whose lines end in bare line feeds is searched as one with CR LF pairs
/// is: without that its From, To and Subject lines before "MIME-Version: 1.0" would stay with the mail before.
class CPairHistory {
public:
    void Add(std::uint64_t lf, std::uint64_t start, unsigned field)
    {
        m_pairs[m_next] = {lf, start, field};
        m_next = (m_next + 1) % kMaxPairsBack;
        m_count = std::min(m_count + 1, kMaxPairsBack);
    }

    /// The start of the header block whose "MIME-Version: 1.0" line follows the line feed at `lf`
    /// (every line end in the history ends at or before `lf`).
    std::uint64_t HeaderStartBefore(std::uint64_t lf) const
    {
        std::uint64_t result = lf;
        unsigned seen = 0;
        for (int k = 0; k < m_count; ++k) {
            const Pair& pair = m_pairs[(m_next + kMaxPairsBack - 1 - k) % kMaxPairsBack];
            result = pair.start;                  // the line end itself
            if (pair.field) {
                result = pair.lf + 1;             // the field line after it
                seen |= pair.field;
            }
            if (seen == kAllFields)
                break;
        }
        return result;
    }

private:
    struct Pair {
        std::uint64_t lf;
        std::uint64_t start;
        unsigned field;
    };
    std::array<Pair, kMaxPairsBack> m_pairs{};
    int m_next = 0;
    int m_count = 0;
};

// ---- Chunk scanners --------------------------------------------------------------------------------------

/// What every walk records.
struct WalkState {
    std::vector<std::uint64_t>* offsets = nullptr;
    // ".imm" only:
    std::uint64_t matches = 0;
    CPairHistory pairs;
};

/// mbox: records the offset of every line feed in [from, to) followed by "From ". `base` points at the byte of
/// offset `baseOffset`; the bytes up to to + 5 are readable, and to + 5 < file length.
void ScanMboxChunk(const std::uint8_t* base, std::uint64_t baseOffset, std::uint64_t from, std::uint64_t to,
                   WalkState& state)
{
    const std::uint8_t* p = base + (from - baseOffset);
    const std::uint8_t* const end = base + (to - baseOffset);
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!hit)
            break;
        const auto* lf = static_cast<const std::uint8_t*>(hit);
        if (BytesAre(lf + 1, kFromLine, kFromWindow - 1)) {
            const std::uint64_t offset = baseOffset + static_cast<std::uint64_t>(lf - base);
            if (offset > 0)
                state.offsets->push_back(offset);
        }
        p = lf + 1;
    }
}

/// ".imm": examines every line feed in [from, to). `base` points at the byte of offset `baseOffset` (at most
/// `from - 1`); `limit` is the end of the readable bytes (the file length unless the file was cut short).
/// `source` serves the forward header search.
template <class Source>
void ScanImmChunk(const std::uint8_t* base, std::uint64_t baseOffset, std::uint64_t from, std::uint64_t to,
                  std::uint64_t limit, Source& source, WalkState& state)
{
    auto at = [&](std::uint64_t offset) { return base + (offset - baseOffset); };
    if (from == 0 && limit >= kMimeLineLength && BytesAre(at(0), kMimeLine, kMimeLineLength))
        state.matches = 1;  // the first mail's own "MIME-Version: 1.0" line opens the file
    std::uint64_t pos = from;
    while (pos < to) {
        const void* hit = std::memchr(at(pos), '\n', static_cast<std::size_t>(to - pos));
        if (!hit)
            break;
        const std::uint64_t lf = baseOffset + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - base);
        pos = lf + 1;
        state.pairs.Add(lf, LineEndStart(lf, lf >= 1 && *at(lf - 1) == '\r'),
                        lf + 1 < limit ? FieldAt(at(lf + 1), limit - (lf + 1)) : 0);
        if (lf + kMimeWindow > limit || !BytesAre(at(lf + 1), kMimeLine, kMimeLineLength))
            continue;
        if (++state.matches == 1)
            continue;  // belongs to the first mail, which starts at 0
        std::uint64_t start = FieldFollowsMimeLine(source, lf) ? lf : state.pairs.HeaderStartBefore(lf);
        if (start <= state.offsets->back())
            start = lf;  // the backward search ran into the mail before: keep the offsets increasing
        state.offsets->push_back(start);
    }
}

// ---- The walks -------------------------------------------------------------------------------------------

enum class IndexFormat { Mbox, Imm };

/// Positions are walked in [0, positionEnd); a chunk scanner returns false when the data ended early.
template <class ScanChunk>
void WalkPositions(std::uint64_t positionEnd, CIndexProgress& progress, WalkState& state, ScanChunk&& scan)
{
    std::uint64_t pos = 0;
    while (pos < positionEnd) {
        progress.At(pos);
        if (!ProcessBusyFlag().Get())
            return;
        if (pos == 0)
            state.offsets->push_back(0);
        const std::uint64_t to = std::min({positionEnd, pos + kChunkBytes, progress.NextChange(pos)});
        if (!scan(pos, to))
            return;
        pos = to;
    }
}

struct MappedChunk {
    IndexFormat format;
    const std::uint8_t* data;
    std::uint64_t length;
    std::uint64_t from;
    std::uint64_t to;
    WalkState* state;
};

void ScanMappedChunk(void* context)
{
    auto& c = *static_cast<MappedChunk*>(context);
    if (c.format == IndexFormat::Mbox) {
        ScanMboxChunk(c.data, 0, c.from, c.to, *c.state);
    } else {
        CMemorySource source(c.data, c.length);
        ScanImmChunk(c.data, 0, c.from, c.to, c.length, source, *c.state);
    }
}

/// The walk over a mapping. Returns the end of the readable bytes (`length` unless pages were lost).
std::uint64_t WalkMapped(IndexFormat format, const std::uint8_t* data, std::uint64_t length,
                         std::uint64_t positionEnd, CIndexProgress& progress, WalkState& state)
{
    std::uint64_t readable = length;
    WalkPositions(positionEnd, progress, state, [&](std::uint64_t from, std::uint64_t to) {
        MappedChunk chunk{format, data, length, from, to, &state};
        std::uint64_t fault = length;
        if (CallGuardingMappedReads(data, length, &ScanMappedChunk, &chunk, &fault))
            return true;
        readable = std::min(readable, fault);
        return false;
    });
    return readable;
}

/// The walk through reads of the file part. Returns the end of the readable bytes.
std::uint64_t WalkReading(IndexFormat format, const CBinaryFile& file, std::uint64_t length,
                          std::uint64_t positionEnd, CIndexProgress& progress, WalkState& state)
{
    std::uint64_t readable = length;
    std::vector<std::uint8_t> buffer;  // holds the file's bytes [bufferStart, bufferStart + buffer.size())
    std::uint64_t bufferStart = 0;
    CFileSource source(file, length);
    WalkPositions(positionEnd, progress, state, [&](std::uint64_t from, std::uint64_t to) {
        // The chunk's windows reach past its end; the ".imm" walk also looks at the byte before it.
        const std::uint64_t reach = format == IndexFormat::Mbox ? kFromWindow - 1 : kMimeWindow - 1;
        const std::uint64_t first = (format == IndexFormat::Imm && from > 0) ? from - 1 : from;
        const std::uint64_t last = std::min(to + reach, length);
        if (first < bufferStart || last > bufferStart + buffer.size()) {
            // Fewer, larger reads than chunks: the stop test still runs per chunk.
            const std::uint64_t want = std::min(std::max(last - first, kReadBytes), length - first);
            buffer.resize(static_cast<std::size_t>(want));
            buffer.resize(file.ReadAt(first, buffer.data(), buffer.size()));
            bufferStart = first;
        }
        const std::uint64_t end = bufferStart + buffer.size();
        const bool whole = end >= last;
        if (!whole)
            readable = end;
        if (format == IndexFormat::Mbox) {
            // Only windows that lie wholly in the bytes read.
            const std::uint64_t stop = whole ? to : std::min(to, end >= kFromWindow ? end - kFromWindow + 1 : 0);
            if (stop > from)
                ScanMboxChunk(buffer.data(), bufferStart, from, stop, state);
        } else {
            const std::uint64_t stop = std::min(to, end);
            if (stop > from)
                ScanImmChunk(buffer.data(), bufferStart, from, stop, end, source, state);
        }
        return whole;
    });
    return readable;
}

// ---- The backward header search and the boundary checks on the file itself ------------------------------

/// Bytes read per step by the searches below.
constexpr std::uint64_t kSearchBlock = 4096;

/// The backward header search from the line feed at `offset` over `file`: the start of the header block that
/// the line ends at or before it give (CPairHistory). With `previous` > 0 only a result after `previous`
/// matters (the index puts the match itself in place of any other): the search then stops at the first line
/// end that could only give a result at or before it, and returns `offset` when no line end after it was found.
std::uint64_t HeaderStartBeforeIn(const CBinaryFile& file, std::uint64_t length, std::uint64_t offset,
                                  std::uint64_t previous)
{
    // Collect the line ends at or before `offset` (line feed and start), nearest first, reading backwards in
    // blocks.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lineEnds;
    std::vector<std::uint8_t> block;
    std::uint64_t blockEnd = std::min(offset + 1, length);  // the line end may be the match's own line feed
    bool done = false;
    while (!done && blockEnd > 0) {
        const std::uint64_t blockStart = blockEnd > kSearchBlock ? blockEnd - kSearchBlock : 0;
        block.resize(static_cast<std::size_t>(blockEnd - blockStart));
        if (file.ReadAt(blockStart, block.data(), block.size()) != block.size())
            break;
        // A line feed at blockStart pairs with the byte before it, which the next block holds; the file's
        // first byte has none.
        const std::uint64_t lowest = blockStart == 0 ? 0 : blockStart + 1;
        for (std::uint64_t lf = blockEnd; lf-- > lowest && !done;) {
            const bool low = lf + 1 <= previous;  // this line end and every older one give a start <= previous
            if (low && lineEnds.empty())
                return offset;
            if (block[lf - blockStart] == '\n') {
                const bool cr = lf > blockStart && block[lf - 1 - blockStart] == '\r';
                lineEnds.emplace_back(lf, LineEndStart(lf, cr));
                done = low || lineEnds.size() == static_cast<std::size_t>(kMaxPairsBack);
            }
        }
        if (blockStart == 0)
            break;
        blockEnd = blockStart + 1;  // the block's first byte is read again as the last byte of the next one
    }

    CPairHistory history;
    for (auto it = lineEnds.rbegin(); it != lineEnds.rend(); ++it) {
        std::uint8_t head[8];
        const std::uint64_t line = it->first + 1;
        const std::size_t got =
            line < length ? file.ReadAt(line, head, static_cast<std::size_t>(std::min<std::uint64_t>(8, length - line)))
                          : 0;
        history.Add(it->first, it->second, FieldAt(head, got));
    }
    return history.HeaderStartBefore(offset);
}

/// The start the ".imm" index gives the "MIME-Version: 1.0" line after the line feed at `lf` when the mail before
/// starts at `previous` (as ScanImmChunk does).
std::uint64_t ImmStartFor(const CBinaryFile& file, std::uint64_t length, std::uint64_t lf, std::uint64_t previous)
{
    CFileSource source(file, length);
    if (FieldFollowsMimeLine(source, lf))
        return lf;
    const std::uint64_t start = HeaderStartBeforeIn(file, length, lf, previous);
    return start <= previous ? lf : start;
}

/// True when the line feed at `lf` is followed by "MIME-Version: 1.0" (the ".imm" index's match).
bool ImmMatchAt(const CBinaryFile& file, std::uint64_t length, std::uint64_t lf)
{
    std::uint8_t window[kMimeWindow];
    return lf + kMimeWindow <= length && file.ReadAt(lf, window, sizeof window) == sizeof window &&
           window[0] == '\n' && BytesAre(window + 1, kMimeLine, kMimeLineLength);
}

/// mbox: `offset` (> 0) is the end of the file, the line feed of a separator the index counts (one byte follows
/// "From "), or, at the index's last offset (`last`), where a separator of mails added since may begin: right
/// after the last mail's final line feed, or after a blank line (LF, or CR LF) following it.
bool MboxBoundaryAt(const CBinaryFile& file, std::uint64_t offset, bool last)
{
    std::uint8_t b[kFromWindow + 3];  // from the byte before `offset` on
    const std::size_t got = file.ReadAt(offset - 1, b, sizeof b);
    if (got <= 1)
        return got == 1;  // the file ends at `offset` (or before it)
    // The separator's line feed at `at` (within b), counted by the index when a byte follows its "From ".
    auto separatorAt = [&](std::size_t at) {
        return got >= at + kFromWindow + 1 && b[at] == '\n' && BytesAre(b + at + 1, kFromLine, kFromWindow - 1);
    };
    if (separatorAt(1))
        return true;
    return last && (separatorAt(0) || (b[1] == '\r' && separatorAt(2)));
}

/// ".imm": an index built now would start a mail at `offset` (0 < offset < length) after one starting at
/// `previous`. The start is the match's own line feed, or lies on one of the ten line ends before the match
/// (the line end itself, or a field line after it): the matches up to the tenth line end after it are tried.
bool ImmBoundaryAt(const CBinaryFile& file, std::uint64_t length, std::uint64_t offset, std::uint64_t previous)
{
    if (ImmMatchAt(file, length, offset))
        return ImmStartFor(file, length, offset, previous) == offset;
    std::uint8_t head[8] = {};
    std::uint8_t before = 0;
    const std::size_t got = file.ReadAt(offset, head, sizeof head);
    const bool hasBefore = file.ReadAt(offset - 1, &before, 1) == 1;
    std::uint64_t lineEndLf = 0;
    if (got >= 2 && head[0] == '\r' && head[1] == '\n')
        lineEndLf = offset + 1;  // a CR LF pair
    else if (got >= 1 && head[0] == '\n' && !(hasBefore && before == '\r'))
        lineEndLf = offset;  // a bare line feed
    else if (FieldAt(head, got) != 0 && hasBefore && before == '\n')
        lineEndLf = offset - 1;  // the field line after a line end
    else
        return false;

    std::vector<std::uint8_t> block;
    int lineEnds = 0;  // line ends after the start's own
    for (std::uint64_t pos = lineEndLf; pos < length;) {
        block.resize(static_cast<std::size_t>(std::min(kSearchBlock, length - pos)));
        block.resize(file.ReadAt(pos, block.data(), block.size()));
        if (block.empty())
            return false;
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (block[i] != '\n')
                continue;
            const std::uint64_t lf = pos + i;
            if (lf != lineEndLf && ++lineEnds == kMaxPairsBack)
                return false;  // the line end is no longer among the ten the search from a later match passes
            if (ImmMatchAt(file, length, lf) && ImmStartFor(file, length, lf, previous) == offset)
                return true;
        }
        pos += block.size();
    }
    return false;
}

}  // namespace

namespace {

/// The mailboxes OpenForUse opened again, the one used last at the back.
struct ReopenedMailboxes {
    std::mutex lock;
    std::list<CMboxFile*> open;
};

ReopenedMailboxes& Reopened()
{
    static ReopenedMailboxes reopened;
    return reopened;
}

}  // namespace

CMboxFile::~CMboxFile()
{
    if (!m_closedPath.empty()) {
        auto& reopened = Reopened();
        std::lock_guard guard(reopened.lock);
        reopened.open.remove(this);
    }
}

int CMboxFile::OpenMailbox(std::wstring path)
{
    return OpenRead(path) ? 1 : 0;
}

void CMboxFile::CloseUntilUsed()
{
    if (!IsOpen())
        return;
    if (!m_closedPath.empty()) {
        auto& reopened = Reopened();
        std::lock_guard guard(reopened.lock);
        reopened.open.remove(this);
    }
    m_closedPath = GetFilePath();
    Close();
    m_bClosedUntilUsed = true;
}

bool CMboxFile::OpenForUse()
{
    if (m_closedPath.empty())
        return IsOpen();  // never closed until used: as it was opened
    auto& reopened = Reopened();
    std::lock_guard guard(reopened.lock);
    reopened.open.remove(this);
    if (!IsOpen()) {
        if (!OpenRead(m_closedPath))
            return false;  // still closed until used: the next use tries again
        m_bClosedUntilUsed = false;
    }
    reopened.open.push_back(this);
    while (reopened.open.size() > kMaxReopened) {
        CMboxFile* oldest = reopened.open.front();
        reopened.open.pop_front();
        oldest->Close();
        oldest->m_bClosedUntilUsed = true;
    }
    return true;
}

namespace {

/// Builds the index of `file` into `offsets` (progress, stop and the end rule shared by both formats).
void BuildIndex(IndexFormat format, CBinaryFile& file, bool allowMapping, CMessageTarget* notify,
                std::vector<std::uint64_t>& offsets)
{
    offsets.clear();
    const std::uint64_t length = file.GetLength();
    CIndexProgress progress(notify, length);
    progress.Begin();

    // mbox: positions while i + 6 < L; ".imm": every position.
    const std::uint64_t positionEnd =
        format == IndexFormat::Mbox ? (length > kFromWindow ? length - kFromWindow : 0) : length;

    WalkState state;
    state.offsets = &offsets;
    std::uint64_t readable = length;
    {
        CFileMapping mapping;
        if (allowMapping && positionEnd > 0 && mapping.Map(file)) {
            const std::uint64_t mapped = std::min(length, mapping.Size());
            const std::uint64_t end = std::min(positionEnd, format == IndexFormat::Mbox
                                                                ? (mapped > kFromWindow ? mapped - kFromWindow : 0)
                                                                : mapped);
            readable = std::min(mapped, WalkMapped(format, mapping.Data(), mapped, end, progress, state));
        } else if (positionEnd > 0) {
            readable = WalkReading(format, file, length, positionEnd, progress, state);
        }
    }

    // A file cut shorter while it was read ends the index where its bytes end.
    const std::uint64_t end = std::min({length, readable, file.GetLength()});
    while (!offsets.empty() && offsets.back() >= end)
        offsets.pop_back();
    offsets.push_back(end);
    progress.End();
}

}  // namespace

int CMboxFile::BuildMboxIndex()
{
    if (!IsOpen())
        return 0;
    BuildIndex(IndexFormat::Mbox, *this, m_bAllowMapping, m_hNotifyWnd, m_offsets);
    m_indexFormat = MailboxFormat::Mbox;
    return 1;
}

int CMboxFile::BuildImmIndex(const std::wstring& path)
{
    // The header searches read the bytes this reader walks (the mailbox at `path`, opened by OpenMailbox).
    (void)path;
    if (!IsOpen())
        return 0;
    BuildIndex(IndexFormat::Imm, *this, m_bAllowMapping, m_hNotifyWnd, m_offsets);
    m_indexFormat = MailboxFormat::Imm;
    return 1;
}

int CMboxFile::IsHeaderStartAt(std::uint64_t offset, const std::wstring& path)
{
    CBinaryFile file;
    if (!file.OpenRead(path))
        return 0;
    CFileSource source(file, file.GetLength());
    return FieldFollowsMimeLine(source, offset) ? 1 : 0;
}

std::uint64_t CMboxFile::FindHeaderStartBefore(std::uint64_t offset, const std::wstring& path)
{
    CBinaryFile file;
    if (!file.OpenRead(path))
        return offset;
    return HeaderStartBeforeIn(file, file.GetLength(), offset, 0);
}

bool CMboxFile::HoldsBoundaryAt(std::uint64_t offset, std::uint64_t previous) const
{
    if (offset == 0 || m_indexFormat == MailboxFormat::Unknown)
        return true;
    const bool last = !m_offsets.empty() && offset == m_offsets.back();
    if (m_indexFormat == MailboxFormat::Mbox)
        return MboxBoundaryAt(*this, offset, last);  // one read, which also tells where the file ends
    const std::uint64_t length = GetLength();
    if (offset >= length)
        return offset == length;
    // Mails added at the end of an ".imm" file may start at the last mail's final line feed.
    return ImmBoundaryAt(*this, length, offset, previous) ||
           (last && offset - 1 > previous && ImmBoundaryAt(*this, length, offset - 1, previous));
}

}  // namespace vt
