/*
 * Writes and reads the scan snapshot format byte by byte in little-endian order, whatever the
 * host's byte order. CSnapshotWriter encodes each record into a CBufferedFileWriter and copies the
 * offset array straight into its buffer in chunks. Reading goes through a CSnapshotSource, either
 * CMemorySource over a caller's buffer or CFileSource over an open file. ReadSnapshot reads the
 * count and then each record through ReadRecord, which checks every length against Remaining()
 * before allocating. Any refusal clears the records and leaves a reason that names the failing
 * record.
 */
#include "save/snapshot_file.h"

#include "os/binary_file.h"
#include "os/system_error_text.h"
#include "os/text_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vt {
namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;   // small fields are read through a buffer of this size
// This is 4 path-length bytes + 2 flag bytes + 8 offset-count bytes = 14. ReadSnapshot divides the
// bytes left by it to bound the file count.
constexpr std::uint64_t kMinRecordSize = 4 + 1 + 1 + 8;  // a record with an empty path and no offsets

// Decides at compile time whether offsets can be copied as raw memory or must be converted one
// value at a time.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Assembling from explicit bytes gives the same result on any host. For example, bytes 34 12 give
// 0x1234.
std::uint16_t LoadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t LoadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t LoadU64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(LoadU32(p)) | (static_cast<std::uint64_t>(LoadU32(p + 4)) << 32);
}

// Stores least significant byte first, the mirror of LoadU64.
void StoreU64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::wstring Num(std::uint64_t value)
{
    return std::to_wstring(value);
}

// ---- Sources ----------------------------------------------------------------------------------------------------

class CMemorySource : public CSnapshotSource {
public:
    CMemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t Remaining() const override { return m_size - m_pos; }
    bool Read(void* out, std::size_t size) override
    {
        // Comparing with m_size - m_pos instead of m_pos + size cannot overflow for a huge
        // request. A refused read leaves the position unchanged.
        if (size > m_size - m_pos)
            return false;
        // Skipping the copy for size 0 keeps a null buffer, as ParseSnapshot can pass, away from
        // memcpy.
        if (size)
            std::memcpy(out, m_data + m_pos, size);
        m_pos += size;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class CFileSource : public CSnapshotSource {
public:
    // The length is taken once, when the file is opened, and Remaining counts against it, so
    // anything the file gains later is never read.
    explicit CFileSource(CBinaryFile& file) : m_file(file), m_length(file.GetLengthWhenOpened()) {}
    std::uint64_t Remaining() const override { return m_length - m_consumed; }
    bool Read(void* out, std::size_t size) override
    {
        // A request past the recorded length fails before the file is touched.
        if (size > Remaining())
            return false;
        auto* dest = static_cast<std::uint8_t*>(out);
        // First what the buffer still holds, then either a refill (small reads) or a direct read (large ones).
        const std::size_t fromBuffer = std::min(size, m_bufferEnd - m_bufferPos);
        if (fromBuffer) {
            std::memcpy(dest, m_buffer.data() + m_bufferPos, fromBuffer);
            m_bufferPos += fromBuffer;
        }
        std::size_t left = size - fromBuffer;
        dest += fromBuffer;
        // A remainder of 64 KiB or more skips the buffer. The buffer is already drained at this
        // point, because fromBuffer took all it held.
        if (left >= kReadBuffer) {
            if (!ReadFully(dest, left))
                return false;
            left = 0;
        } else if (left) {
            // The refill reads up to 64 KiB, less near the file's end. For example, with 100 bytes
            // left in the file and a 10-byte request, it reads 100 bytes, hands out 10 and keeps
            // 90 buffered.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBuffer, FileRemaining()));
            // The buffer is allocated only when the first small read needs it; later resizes leave
            // its size unchanged.
            m_buffer.resize(kReadBuffer);
            if (want < left || !ReadFully(m_buffer.data(), want))
                return false;
            m_bufferPos = 0;
            m_bufferEnd = want;
            std::memcpy(dest, m_buffer.data(), left);
            m_bufferPos = left;
        }
        // m_consumed counts bytes handed out, not bytes read, so Remaining still includes what
        // waits unread in the buffer.
        m_consumed += size;
        return true;
    }

private:
    std::uint64_t FileRemaining() const { return m_length - m_fileRead; }
    bool ReadFully(std::uint8_t* dest, std::size_t size)
    {
        // Short reads are continued until all bytes arrive. Only a read that returns zero bytes
        // ends the loop with failure.
        while (size) {
            const std::size_t n = m_file.Read(dest, size);
            if (n == 0)
                return false;  // the file ended early or a read failed
            dest += n;
            size -= n;
            m_fileRead += n;
        }
        return true;
    }

    CBinaryFile& m_file;
    std::uint64_t m_length;
    std::uint64_t m_consumed = 0;   // bytes handed out
    std::uint64_t m_fileRead = 0;   // bytes taken from the file
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_bufferPos = 0;
    std::size_t m_bufferEnd = 0;
};

// ---- Reading one record -----------------------------------------------------------------------------------------

bool ReadU32(CSnapshotSource& src, std::uint32_t& value)
{
    std::uint8_t b[4];
    if (!src.Read(b, sizeof b))
        return false;
    value = LoadU32(b);
    return true;
}

bool ReadU64(CSnapshotSource& src, std::uint64_t& value)
{
    std::uint8_t b[8];
    if (!src.Read(b, sizeof b))
        return false;
    value = LoadU64(b);
    return true;
}

// Chooses singular or plural wording for refusal reasons, for example "the 12 bytes left in the
// file".
std::wstring BytesLeft(const CSnapshotSource& src)
{
    const std::uint64_t left = src.Remaining();
    return left == 1 ? L"the 1 byte left in the file" : L"the " + Num(left) + L" bytes left in the file";
}

// Reads one record; an empty result, or the reason it is refused.
std::wstring ReadRecord(CSnapshotSource& src, SnapshotRecord& record)
{
    std::uint32_t pathLength = 0;
    if (!ReadU32(src, pathLength))
        return L"the file ends within its path length";
    // Checked in 64 bits before allocating. A damaged length of 4,000,000,000 with 100 bytes left
    // is refused instead of allocating 8 GB.
    if (static_cast<std::uint64_t>(pathLength) * 2 > src.Remaining())
        return L"its path length of " + Num(pathLength) + L" code units exceeds " + BytesLeft(src);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(pathLength) * 2);
    if (!src.Read(raw.data(), raw.size()))
        return L"the file ends within its path";
    // Each code unit is built from two little-endian bytes, whatever the host's byte order.
    std::u16string units(pathLength, u'\0');
    for (std::size_t i = 0; i < pathLength; ++i)
        units[i] = static_cast<char16_t>(LoadU16(raw.data() + 2 * i));
    // Zero code units may end the path (a terminator); one before further text is a damaged path.
    const std::size_t zero = units.find(u'\0');
    if (zero != std::u16string::npos) {
        // Units "a b 0 0" are cut to "ab". Units "a 0 b" are refused as a zero code unit at
        // position 2 of 3.
        const auto other = std::find_if(units.begin() + static_cast<std::ptrdiff_t>(zero), units.end(),
                                        [](char16_t c) { return c != u'\0'; });
        if (other != units.end())
            return L"its path holds a zero code unit at position " + Num(zero + 1) + L" of " + Num(pathLength) +
                   L", before its end";
        units.resize(zero);
    }
    record.path = FromUtf16(units);

    std::uint8_t flags[2];
    if (!src.Read(flags, sizeof flags))
        return L"the file ends within its flags";
    record.isImm = flags[0];
    record.hasAttachmentsFolder = flags[1];

    std::uint64_t offsetCount = 0;
    if (!ReadU64(src, offsetCount))
        return L"the file ends within its offset count";
    // There are two bounds. The bytes left must hold 8 bytes per offset, and offsetCount * 8 must
    // fit in size_t so the read size cannot wrap where size_t is 32 bits.
    if (offsetCount > src.Remaining() / 8 || offsetCount > std::numeric_limits<std::size_t>::max() / 8)
        return L"its offset count of " + Num(offsetCount) + L" exceeds " + BytesLeft(src);
    record.offsets.resize(static_cast<std::size_t>(offsetCount));
    if (offsetCount && !src.Read(record.offsets.data(), static_cast<std::size_t>(offsetCount) * 8))
        return L"the file ends within its offsets";
    // On a big-endian host, the bytes read into each value are reinterpreted in place as
    // little-endian.
    if constexpr (!kLittleEndian) {
        for (auto& v : record.offsets)
            v = LoadU64(reinterpret_cast<const std::uint8_t*>(&v));
    }
    // An index of one element holds only the mailbox's length (a scan stopped before the walk, or a mailbox of
    // at most six bytes): no mail, whatever its value. Every longer index starts at 0.
    if (record.offsets.size() > 1 && record.offsets[0] != 0)
        return L"its first offset is " + Num(record.offsets[0]) + L", not 0";
    // Equal neighbours pass, but a decrease is refused. For example, 0, 500, 300 gives "its offset
    // 3 (300) is smaller than offset 2 (500)".
    for (std::size_t i = 1; i < record.offsets.size(); ++i)
        if (record.offsets[i] < record.offsets[i - 1])
            return L"its offset " + Num(i + 1) + L" (" + Num(record.offsets[i]) + L") is smaller than offset " +
                   Num(i) + L" (" + Num(record.offsets[i - 1]) + L")";
    return {};
}

}  // namespace

// ---- Writer -----------------------------------------------------------------------------------------------------

bool CSnapshotWriter::Create(const std::wstring& path)
{
    return m_writer.Create(path);
}

// For example, 0x01020304 is written as the bytes 04 03 02 01.
void CSnapshotWriter::PutU32(std::uint32_t value)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    m_writer.Append(b, sizeof b);
}

void CSnapshotWriter::PutU64(std::uint64_t value)
{
    std::uint8_t b[8];
    StoreU64(b, value);
    m_writer.Append(b, sizeof b);
}

// Writes only the count. It must be followed by exactly that many WriteRecord calls, because
// ReadSnapshot refuses both missing records and bytes after the last record.
bool CSnapshotWriter::WriteFileCount(std::uint32_t count)
{
    PutU32(count);
    return !m_writer.Failed();
}

bool CSnapshotWriter::WriteRecord(const std::wstring& path, std::uint8_t isImm, std::uint8_t hasAttachmentsFolder,
                                  const std::vector<std::uint64_t>& offsets)
{
    const std::u16string units = ToUtf16(path);
    // The length is counted in UTF-16 code units, which ReadRecord multiplies by 2. No terminator
    // is written.
    PutU32(static_cast<std::uint32_t>(units.size()));
    for (const char16_t u : units) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
        m_writer.Append(b, sizeof b);
    }
    const std::uint8_t flags[2] = {isImm, hasAttachmentsFolder};
    m_writer.Append(flags, sizeof flags);
    PutU64(offsets.size());
    // The offsets go in chunks straight from the index (as they are on a little-endian machine).
    std::size_t done = 0;
    while (done < offsets.size()) {
        // A chunk holds at most kFlushSize / 8 + 1 offsets, so each pass adds at most kFlushSize +
        // 8 bytes. The buffer is offered for flushing before each chunk is added.
        if (!m_writer.FlushIfFull())
            return false;
        const std::size_t n = std::min(offsets.size() - done, (CBufferedFileWriter::kFlushSize / 8) + 1);
        std::string& buffer = m_writer.Buffer();
        const std::size_t at = buffer.size();
        buffer.resize(at + n * 8);
        auto* out = reinterpret_cast<std::uint8_t*>(buffer.data() + at);
        if constexpr (kLittleEndian) {
            std::memcpy(out, offsets.data() + done, n * 8);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                StoreU64(out + i * 8, offsets[done + i]);
        }
        done += n;
    }
    return m_writer.FlushIfFull();
}

bool CSnapshotWriter::Close()
{
    return m_writer.Close();
}

// ---- Loader -----------------------------------------------------------------------------------------------------

int ReadSnapshot(CSnapshotSource& source, std::vector<SnapshotRecord>& records, std::wstring& reason)
{
    // Both outputs are cleared first, so a refusal at any point leaves records empty.
    records.clear();
    reason.clear();
    std::uint32_t fileCount = 0;
    if (!ReadU32(source, fileCount)) {
        reason = L"the file holds " + Num(source.Remaining()) + L" bytes, too few for its file count";
        return 0;
    }
    // A count larger than the bytes left divided by 14 is refused at once. For example, 100 bytes
    // left allow at most 7 records.
    if (fileCount > source.Remaining() / kMinRecordSize) {
        reason = L"its file count of " + Num(fileCount) + L" records exceeds what " + BytesLeft(source) +
                 L" can hold";
        return 0;
    }
    // The reservation is capped at 4,096 records, so a large but plausible count does not allocate
    // everything up front.
    records.reserve(std::min<std::uint32_t>(fileCount, 1u << 12));  // grows with what the file really holds
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        SnapshotRecord record;
        const std::wstring bad = ReadRecord(source, record);
        if (!bad.empty()) {
            reason = L"record " + Num(i + 1) + L" of " + Num(fileCount) + L": " + bad;
            records.clear();
            return 0;
        }
        records.push_back(std::move(record));
    }
    // Bytes after the last record refuse the whole file, even when every record parsed.
    if (source.Remaining() != 0) {
        const std::uint64_t extra = source.Remaining();
        reason = Num(extra) + (extra == 1 ? L" byte follows" : L" bytes follow") + L" the last record (record " +
                 Num(fileCount) + L")";
        records.clear();
        return 0;
    }
    return 1;
}

int ParseSnapshot(const std::uint8_t* data, std::size_t size, std::vector<SnapshotRecord>& records,
                  std::wstring& reason)
{
    // A null pointer is read as an empty buffer, which is then refused at the file count.
    CMemorySource source(data, data ? size : 0);
    return ReadSnapshot(source, records, reason);
}

int LoadSnapshotFile(const std::wstring& path, std::vector<SnapshotRecord>& records, std::wstring& reason)
{
    records.clear();
    CBinaryFile file;
    // Cleared so that LastSystemErrorText reflects only the open attempt.
    ClearLastSystemError();
    if (!file.OpenRead(path)) {
        reason = L"it cannot be opened: " + LastSystemErrorText();
        return 0;
    }
    CFileSource source(file);
    return ReadSnapshot(source, records, reason);
}

bool SnapshotMatchesLength(const SnapshotRecord& record, std::uint64_t length)
{
    // A record without offsets matches any length. Otherwise the last offset must equal the
    // length. For example, offsets 0, 120, 300 match a length of 300 but not 310.
    return record.offsets.empty() || record.offsets.back() == length;
}

}  // namespace vt
