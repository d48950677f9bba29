/*
 * Writes a compound file front to back into an already open export file. CfbFile::Create reserves
 * the header sector and makes the root entry; CfbStorage hands out child storages and streams, and
 * at most one stream may be open at a time. Each stream's bytes are held in CfbState::pending
 * until they reach 4,096, after which whole sectors are written as they fill. Shorter streams are
 * gathered into the mini stream when they close. CfbFile::Close then writes the mini stream, the
 * mini allocation table, the directory, the allocation table and any DIFAT sectors, and finally
 * the header over the reserved first sector.
 */
#include "msg/cfb_writer.h"

#include "msg/export_file.h"
#include "os/text_convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vt::msg {

namespace {

// Version 3 sizes: 512-byte sectors and 64-byte mini sectors; a stream shorter than the cutoff
// ends up in the mini stream.
constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;
// 128 four-byte sector numbers fit in one sector of the allocation table, the mini allocation
// table or the DIFAT.
constexpr std::uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderDifatEntries = 109;

// Reserved sector numbers that the allocation tables use; kNoStream, the empty tree link, has the
// same value as a free sector.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

enum EntryType : std::uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };

// Little-endian, as every field of the file is stored.
void Put16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

/// The order of siblings in a storage's tree: shorter names first, then by the upper-case form of each
/// UTF-16 unit (the simple upper-casing of the Latin ranges the item writer's names use).
bool NameLess(const std::u16string& a, const std::u16string& b)
{
    // Example: "AB" sorts before "abc" because it is shorter, and "b" sorts after "A" because 'B'
    // (0x42) is greater than 'A'.
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char16_t c) -> char16_t {
            // Lowers by 0x20 only a–z and 0xE0–0xFE, leaving out 0xF7; every other unit compares
            // as it is.
            if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
                return static_cast<char16_t>(c - 0x20);
            return c;
        };
        const char16_t x = up(a[i]), y = up(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

}  // namespace

namespace detail {

/// One directory entry while the file is written.
struct CfbEntry {
    std::u16string name;
    EntryType type = kStream;
    unsigned char clsid[16] = {};
    // Filled in creation order by CfbState::Add; BuildTrees sorts a copy of it.
    std::vector<std::uint32_t> children;  ///< entry ids, storages only
    // Sibling links and the first child, set only by BuildTrees.
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    bool red = false;
    // The first sector, or the first mini sector for a stream kept in the mini stream; it stays
    // kEndOfChain for an empty stream.
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

/// The file being written: its entries, the allocation table of the sectors written so far, the mini stream.
struct CfbState {
    ExportFile* file = nullptr;
    // Once set it stays set: writing continues so that sector numbers stay in step, and Finish
    // reports the failure.
    bool failed = false;
    std::vector<CfbEntry> entries;
    // Index n is sector n, which begins at byte 512 × (n + 1) because Create writes the header
    // room first; each WriteSectors call pushes exactly one entry per sector it writes.
    std::vector<std::uint32_t> fat;       ///< one entry per sector written
    // Stays in step with miniStream: entry i belongs to bytes 64 × i through 64 × i + 63, because
    // each stream is padded to whole mini sectors.
    std::vector<std::uint32_t> miniFat;
    std::string miniStream;
    std::uint32_t openStream = kNoStream;  ///< the entry of the stream being written
    std::string pending;                   ///< its bytes while it may still go to the mini stream
    std::uint32_t lastSector = kEndOfChain;  ///< its last sector once it goes to sectors

    /// Appends whole sectors of `bytes` (the last one padded) as one chain continuing `last`; its first sector.
    std::uint32_t WriteSectors(std::string_view bytes, std::uint32_t& last)
    {
        // `last` is both input and output: the new sectors are linked after it, and on return it
        // names the final one, so repeated calls extend a single chain.
        std::uint32_t first = kEndOfChain;
        for (std::size_t at = 0; at < bytes.size(); at += kSectorSize) {
            const std::uint32_t sector = static_cast<std::uint32_t>(fat.size());
            fat.push_back(kEndOfChain);
            if (last != kEndOfChain)
                fat[last] = sector;
            if (first == kEndOfChain)
                first = sector;
            last = sector;
            const std::size_t n = std::min<std::size_t>(kSectorSize, bytes.size() - at);
            // A failed write still takes its table entry, so later sector numbers match the
            // offsets they would have had.
            if (!file->Write(bytes.data() + at, n))
                failed = true;
            if (n < kSectorSize) {
                static const char zeros[kSectorSize] = {};
                if (!file->Write(zeros, kSectorSize - n))
                    failed = true;
            }
        }
        return first;
    }

    // `parent` must be an existing storage or the root (id 0); the new entry's id is its index in
    // `entries`.
    std::uint32_t Add(CfbEntry entry, std::uint32_t parent)
    {
        const std::uint32_t id = static_cast<std::uint32_t>(entries.size());
        entries.push_back(std::move(entry));
        entries[parent].children.push_back(id);
        return id;
    }

    bool StreamWrite(std::string_view bytes)
    {
        CfbEntry& e = entries[openStream];
        e.size += bytes.size();
        // While nothing has gone to sectors and the total stays under 4,096 bytes, everything
        // waits in `pending` for the mini stream.
        if (lastSector == kEndOfChain && pending.size() + bytes.size() < kMiniStreamCutoff) {
            pending.append(bytes);
            return !failed;
        }
        // Whole sectors go out as they fill; the rest waits for more bytes or the stream's end.
        pending.append(bytes);
        // Example: 3,000 pending bytes followed by 2,000 more give 5,000; 4,608 (9 sectors) are
        // written and 392 stay pending.
        const std::size_t whole = pending.size() / kSectorSize * kSectorSize;
        if (whole > 0) {
            const std::uint32_t first = WriteSectors(std::string_view(pending).substr(0, whole), lastSector);
            if (e.start == kEndOfChain)
                e.start = first;
            pending.erase(0, whole);
        }
        return !failed;
    }

    bool StreamClose()
    {
        CfbEntry& e = entries[openStream];
        // A stream that already has sectors flushes its remainder into one padded last sector; a
        // stream of zero bytes keeps start kEndOfChain and takes no space.
        if (lastSector != kEndOfChain || e.size >= kMiniStreamCutoff) {
            if (!pending.empty()) {
                const std::uint32_t first = WriteSectors(pending, lastSector);
                if (e.start == kEndOfChain)
                    e.start = first;
            }
        } else if (e.size > 0) {
            // Into the mini stream, in 64-byte mini sectors chained in the mini allocation table.
            e.start = static_cast<std::uint32_t>(miniFat.size());
            const std::size_t count = (pending.size() + kMiniSectorSize - 1) / kMiniSectorSize;
            for (std::size_t i = 0; i < count; ++i)
                miniFat.push_back(i + 1 < count ? static_cast<std::uint32_t>(miniFat.size() + 1) : kEndOfChain);
            miniStream.append(pending);
            miniStream.append(count * kMiniSectorSize - pending.size(), '\0');
        }
        pending.clear();
        lastSector = kEndOfChain;
        openStream = kNoStream;
        return !failed;
    }

    /// Builds the red-black tree of one storage's children: sorted, split at the middle, the deepest level red.
    std::uint32_t Tree(std::vector<std::uint32_t>& ids, std::size_t from, std::size_t to, int depth, int deepest)
    {
        // Picks the middle of [from, to) of the sorted ids as the subtree root and recurses on
        // each half, so the two sides differ in size by at most one.
        if (from >= to)
            return kNoStream;
        const std::size_t mid = from + (to - from) / 2;
        const std::uint32_t id = ids[mid];
        // Only nodes on the `deepest` level are red, and a tree of a single level has no red
        // nodes.
        entries[id].red = depth == deepest && deepest > 0;
        entries[id].left = Tree(ids, from, mid, depth + 1, deepest);
        entries[id].right = Tree(ids, mid + 1, to, depth + 1, deepest);
        return id;
    }

    void BuildTrees()
    {
        for (CfbEntry& storage : entries) {
            if (storage.children.empty())
                continue;
            std::vector<std::uint32_t> ids = storage.children;
            std::sort(ids.begin(), ids.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return NameLess(entries[a].name, entries[b].name); });
            int deepest = 0;
            while ((std::size_t{2} << deepest) - 1 < ids.size()) ++deepest;
            storage.child = Tree(ids, 0, ids.size(), 0, deepest);
        }
    }

    std::string DirectoryBytes() const
    {
        // Four 128-byte entries fill one sector, so the count is rounded up to a multiple of 4:
        // for example, 5 entries give 8 slots, or 1,024 bytes.
        std::string dir((entries.size() + 3) / 4 * 4 * 128, '\0');
        for (std::size_t i = 0; i < dir.size() / 128; ++i) {
            auto* p = reinterpret_cast<unsigned char*>(dir.data() + i * 128);
            if (i >= entries.size()) {
                // Unused slots have an empty name and type 0, with all three tree links set to
                // none.
                Put32(p + 68, kNoStream);
                Put32(p + 72, kNoStream);
                Put32(p + 76, kNoStream);
                continue;
            }
            const CfbEntry& e = entries[i];
            const std::size_t chars = std::min<std::size_t>(e.name.size(), 31);
            for (std::size_t c = 0; c < chars; ++c) Put16(p + 2 * c, static_cast<std::uint16_t>(e.name[c]));
            // The length counts the terminating zero, which is already in place from the zero
            // fill: "Root Entry" (10 units) gives 22.
            Put16(p + 64, static_cast<std::uint16_t>((chars + 1) * 2));
            p[66] = e.type;
            // Colour byte: 0 for red, 1 for black.
            p[67] = e.red ? 0 : 1;
            Put32(p + 68, e.left);
            Put32(p + 72, e.right);
            Put32(p + 76, e.child);
            std::memcpy(p + 80, e.clsid, 16);
            // A storage has no data of its own, so its start is 0; the root and streams store
            // their start sector.
            Put32(p + 116, e.type == kStorage ? 0 : e.start);
            Put32(p + 120, static_cast<std::uint32_t>(e.size));
            Put32(p + 124, static_cast<std::uint32_t>(e.size >> 32));
        }
        return dir;
    }

    bool Finish()
    {
        if (openStream != kNoStream)
            StreamClose();
        // The mini stream lives in sectors of its own, named by the root entry.
        std::uint32_t last = kEndOfChain;
        // The root entry names the mini stream's chain and its size, which is already padded to
        // whole mini sectors.
        entries[0].start = miniStream.empty() ? kEndOfChain : WriteSectors(miniStream, last);
        entries[0].size = miniStream.size();
        std::uint32_t miniFatStart = kEndOfChain, miniFatSectors = 0;
        if (!miniFat.empty()) {
            // Unused entries in the last sector are filled with 0xFF, which is kFreeSector.
            // Example: 130 entries take 2 sectors.
            std::string bytes((miniFat.size() + kEntriesPerSector - 1) / kEntriesPerSector * kSectorSize, '\xFF');
            for (std::size_t i = 0; i < miniFat.size(); ++i)
                Put32(reinterpret_cast<unsigned char*>(bytes.data() + 4 * i), miniFat[i]);
            last = kEndOfChain;
            miniFatStart = WriteSectors(bytes, last);
            miniFatSectors = static_cast<std::uint32_t>(bytes.size() / kSectorSize);
        }
        // The trees have to be built before DirectoryBytes, because that method serialises the
        // links BuildTrees sets.
        BuildTrees();
        last = kEndOfChain;
        const std::uint32_t dirStart = WriteSectors(DirectoryBytes(), last);

        // The allocation table covers every sector, its own and those of the DIFAT chain included.
        const std::uint32_t dataSectors = static_cast<std::uint32_t>(fat.size());
        // Grows the FAT until it can map the data sectors, its own sectors and the DIFAT sectors.
        // Example: 300 data sectors need 3 FAT sectors (384 ≥ 303) and no DIFAT; more than 109 FAT
        // sectors add ⌈(fatSectors − 109) / 127⌉ DIFAT sectors.
        std::uint32_t fatSectors = 1, difatSectors = 0;
        for (;;) {
            difatSectors = fatSectors > kHeaderDifatEntries
                               ? (fatSectors - kHeaderDifatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                               : 0;
            if (std::uint64_t{fatSectors} * kEntriesPerSector >= std::uint64_t{dataSectors} + fatSectors + difatSectors)
                break;
            ++fatSectors;
        }
        // The FAT sectors are written straight after the data, and the DIFAT sectors follow them.
        const std::uint32_t firstFat = dataSectors, firstDifat = dataSectors + fatSectors;
        std::vector<std::uint32_t> table(std::size_t{fatSectors} * kEntriesPerSector, kFreeSector);
        std::copy(fat.begin(), fat.end(), table.begin());
        for (std::uint32_t i = 0; i < fatSectors; ++i) table[firstFat + i] = kFatSector;
        for (std::uint32_t i = 0; i < difatSectors; ++i) table[firstDifat + i] = kDifatSector;
        std::string bytes(table.size() * 4, '\0');
        for (std::size_t i = 0; i < table.size(); ++i)
            Put32(reinterpret_cast<unsigned char*>(bytes.data() + 4 * i), table[i]);
        if (!file->Write(bytes))
            failed = true;
        // The DIFAT sectors: the FAT sectors past the header's 109, 127 a sector, each sector naming the next.
        if (difatSectors > 0) {
            // Free fill (0xFF) covers the unused slots; 127 entries fit per sector because the
            // last 4 bytes, at offset 508, hold the link to the next DIFAT sector.
            std::string difat(std::size_t{difatSectors} * kSectorSize, '\xFF');
            for (std::uint32_t i = kHeaderDifatEntries; i < fatSectors; ++i) {
                const std::uint32_t k = i - kHeaderDifatEntries;
                Put32(reinterpret_cast<unsigned char*>(difat.data() + (k / 127) * kSectorSize + (k % 127) * 4),
                      firstFat + i);
            }
            for (std::uint32_t s = 0; s < difatSectors; ++s)
                Put32(reinterpret_cast<unsigned char*>(difat.data() + s * kSectorSize + 508),
                      s + 1 < difatSectors ? firstDifat + s + 1 : kEndOfChain);
            if (!file->Write(difat))
                failed = true;
        }

        // The header fields at offsets 44–72 give the FAT sector count, the directory start, the
        // mini cutoff, the mini FAT start and count, and the DIFAT start and count; offset 76
        // begins the first 109 FAT sector numbers.
        unsigned char header[kSectorSize];
        std::memset(header, 0, sizeof header);
        static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(header, kSignature, 8);
        Put16(header + 24, 0x003E);  // minor version
        Put16(header + 26, 0x0003);  // major version 3: 512-byte sectors
        Put16(header + 28, 0xFFFE);  // little-endian
        Put16(header + 30, 9);       // sector shift
        Put16(header + 32, 6);       // mini sector shift
        Put32(header + 44, fatSectors);
        Put32(header + 48, dirStart);
        Put32(header + 56, kMiniStreamCutoff);
        Put32(header + 60, miniFatStart);
        Put32(header + 64, miniFatSectors);
        Put32(header + 68, difatSectors ? firstDifat : kEndOfChain);
        Put32(header + 72, difatSectors);
        for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
            Put32(header + 76 + 4 * i, i < fatSectors ? firstFat + i : kFreeSector);
        // Overwrites the zero sector that Create reserved at offset 0.
        if (!file->WriteAt(0, header, sizeof header))
            failed = true;
        return !failed;
    }
};

}  // namespace detail

// ---- CfbStream ------------------------------------------------------------------------------------------

CfbStream::CfbStream() = default;
CfbStream::CfbStream(detail::CfbState* state, std::uint32_t entry) : m_state(state), m_entry(entry) {}
CfbStream::~CfbStream()
{
    // Closing here means a stream that goes out of scope after a failed Write still frees the
    // single open-stream slot.
    Close();
}
CfbStream::CfbStream(CfbStream&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)), m_entry(other.m_entry)
{
}
CfbStream& CfbStream::operator=(CfbStream&& other) noexcept
{
    if (this != &other) {
        // The stream being replaced is closed first, so its data are flushed and the slot is freed
        // before the other handle's state is taken over.
        Close();
        m_state = std::exchange(other.m_state, nullptr);
        m_entry = other.m_entry;
    }
    return *this;
}

bool CfbStream::Write(std::string_view bytes)
{
    // A handle whose stream is no longer the open one is refused rather than written.
    return m_state && m_state->openStream == m_entry && m_state->StreamWrite(bytes);
}

bool CfbStream::Close()
{
    if (!m_state)
        return false;
    detail::CfbState* state = std::exchange(m_state, nullptr);
    // The handle is detached even when its stream is no longer open, so a second Close returns
    // false.
    return state->openStream == m_entry && state->StreamClose();
}

// ---- CfbStorage -----------------------------------------------------------------------------------------

CfbStorage::CfbStorage() = default;
CfbStorage::CfbStorage(detail::CfbState* state, std::uint32_t entry) : m_state(state), m_entry(entry) {}
CfbStorage::~CfbStorage() = default;
CfbStorage::CfbStorage(CfbStorage&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)), m_entry(other.m_entry)
{
}
CfbStorage& CfbStorage::operator=(CfbStorage&& other) noexcept
{
    if (this != &other) {
        // A storage holds nothing unwritten, so replacing it needs no Close.
        m_state = std::exchange(other.m_state, nullptr);
        m_entry = other.m_entry;
    }
    return *this;
}

bool CfbStorage::AddStream(const std::string& name, std::string_view bytes)
{
    CfbStream s = OpenStream(name);
    // When Write fails, the explicit Close is skipped and `s`'s destructor closes the stream
    // instead.
    return !s.IsNull() && s.Write(bytes) && s.Close();
}

CfbStream CfbStorage::OpenStream(const std::string& name)
{
    // A new child cannot start while a stream is open, because the stream's bytes and its sectors
    // have to stay contiguous in the state.
    if (!m_state || m_state->openStream != kNoStream)
        return {};
    detail::CfbEntry e;
    e.name = Utf8ToUtf16(name);  // the directory holds names in UTF-16
    e.type = kStream;
    const std::uint32_t id = m_state->Add(std::move(e), m_entry);
    m_state->openStream = id;
    return CfbStream(m_state, id);
}

CfbStorage CfbStorage::AddStorage(const std::string& name)
{
    if (!m_state || m_state->openStream != kNoStream)
        return {};
    detail::CfbEntry e;
    e.name = Utf8ToUtf16(name);  // the directory holds names in UTF-16
    e.type = kStorage;
    return CfbStorage(m_state, m_state->Add(std::move(e), m_entry));
}

bool CfbStorage::SetClassId(const unsigned char (&clsid)[16])
{
    if (!m_state)
        return false;
    // Goes straight into the directory entry, which is written only at CfbFile::Close.
    std::memcpy(m_state->entries[m_entry].clsid, clsid, 16);
    return true;
}

bool CfbStorage::Close()
{
    if (!m_state)
        return false;
    // Only detaches the handle; the storage's entry and its children remain until the file is
    // finished.
    m_state = nullptr;
    return true;
}

// ---- CfbFile --------------------------------------------------------------------------------------------

CfbFile::CfbFile() = default;
CfbFile::~CfbFile() = default;

// The name parameter is unused; only `out` and `error` are used.
bool CfbFile::Create(ExportFile& out, const std::string&, std::string& error)
{
    ExportFile* file = &out;
    if (!file->IsOpen()) {
        error = "the compound-file writer has no file";
        return false;
    }
    m_state = std::make_unique<detail::CfbState>();
    m_state->file = file;
    detail::CfbEntry root;
    root.name = u"Root Entry";
    root.type = kRoot;
    m_state->entries.push_back(std::move(root));
    // The header is written last, over this room.
    static const char zeros[kSectorSize] = {};
    // Reserves sector-sized room for the header, so data sector 0 begins at byte 512.
    if (!file->Write(zeros, kSectorSize)) {
        error = "cannot write the item file";
        m_state.reset();
        return false;
    }
    // The root is entry 0, which is the parent of everything added through Root.
    m_root = CfbStorage(m_state.get(), 0);
    return true;
}

bool CfbFile::Close()
{
    if (!m_state)
        return false;
    // Resets the root handle before finishing; any other stream or storage handle must be finished
    // before this, because the state they point at is freed.
    m_root = CfbStorage();
    const bool ok = m_state->Finish();
    m_state.reset();
    return ok;
}

}  // namespace vt::msg
