// Heap-on-node and B-tree-on-heap.
#include "pst_heap.h"

#include "pst_bytes.h"
#include "pst_layout.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

namespace {

// A HID holds the block number in its top 16 bits and the 1-based allocation index in bits 5 to
// 15, with the low five bits zero. For example, block 2 with index 0 gives (2 << 16) | (1 << 5) =
// 0x20020.
constexpr std::uint32_t MakeHid(std::size_t block, std::size_t index)
{
    return static_cast<std::uint32_t>((block << 16) | ((index + 1) << 5));
}

// Maps a block's free bytes to a level from 0 (3584 or more free) to 15 (under 8 free). The first
// limit reached wins: 600 free bytes fails 768 but passes 512, giving 8.
std::uint8_t FillLevel(std::size_t freeBytes)
{
    static const std::size_t kLimits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768,
                                          512,  256,  128,  64,   32,   16,   8};
    for (std::uint8_t i = 0; i < 15; ++i)
        if (freeBytes >= kLimits[i])
            return i;
    return 15;
}

// Blocks 8, 136, 264 and so on carry a bitmap header holding the levels of the 128 blocks starting
// with themselves. Block 0's header covers blocks 0 to 7.
bool IsBitmapBlock(std::size_t i) { return i >= 8 && (i - 8) % 128 == 0; }

}  // namespace

std::size_t HeapBuilder::HeaderSize(std::size_t i)
{
    if (i == 0)
        return kHnHdrSize;
    return IsBitmapBlock(i) ? kHnBitmapHdrSize : kHnPageHdrSize;
}

// Room needed is the data rounded up to even, plus four bytes of page map header, plus two bytes
// each for the existing offsets, the new one and the end offset. The limit of 2047 allocations
// keeps `index + 1` within the 11-bit index field.
std::uint32_t HeapBuilder::Allocate(std::string_view bytes)
{
    auto fits = [&](const Block& b) {
        const std::size_t used = (b.data.size() + bytes.size() + 1) / 2 * 2;
        return used + 4 + 2 * (b.starts.size() + 2) <= kMaxBlockData && b.starts.size() < 2047;
    };
    // When the heap already has kHeapMaxBlocks blocks, m_full is set and 0 is returned, a HID that
    // no allocation has.
    if (m_blocks.empty() || !fits(m_blocks.back())) {
        if (m_blocks.size() >= kHeapMaxBlocks) {
            m_full = true;
            return 0;
        }
        // With a sink, the full block is sealed now and may be handed over at once, so only the
        // open block stays in memory.
        if (!m_blocks.empty() && m_sink)
            Seal(m_blocks.size() - 1);
        Block b;
        b.data.assign(HeaderSize(m_blocks.size()), '\0');
        m_blocks.push_back(std::move(b));
    }
    Block& b = m_blocks.back();
    // starts records each allocation's offset; Seal adds the end offset when it builds the page
    // map.
    b.starts.push_back(static_cast<std::uint16_t>(b.data.size()));
    b.data.append(bytes);
    return MakeHid(m_blocks.size() - 1, b.starts.size() - 1);
}

// Only allocations in block 0 can be replaced, and only with bytes of exactly their length. This
// lets BuildBth fill a header or leaf reserved earlier, once its content is known.
bool HeapBuilder::Overwrite(std::uint32_t hid, std::string_view bytes)
{
    const std::size_t index = (hid >> 5) & 0x7FF;
    if ((hid & 0x1F) != 0 || (hid >> 16) != 0 || m_blocks.empty() || index == 0)
        return false;
    Block& b = m_blocks[0];
    // Block 0 is never handed over before Finish; once sealed its page map follows the allocations.
    std::size_t start = 0, end = 0;
    if (!b.sealed) {
        if (index > b.starts.size())
            return false;
        start = b.starts[index - 1];
        end = index < b.starts.size() ? b.starts[index] : b.data.size();
    } else {
        const std::size_t pm = Get16(b.data, 0);
        const std::size_t count = Get16(b.data, pm);
        if (index > count)
            return false;
        start = Get16(b.data, pm + 4 + 2 * (index - 1));
        end = Get16(b.data, pm + 4 + 2 * index);
    }
    if (end - start != bytes.size())
        return false;
    b.data.replace(start, bytes.size(), bytes);
    return true;
}

// Pads the data to even length and appends the page map: the count, a zero word, each start and
// the end offset. It then stores the map's offset at byte 0.
void HeapBuilder::Seal(std::size_t i)
{
    Block& b = m_blocks[i];
    if (b.sealed)
        return;
    std::string& d = b.data;
    const std::size_t end = d.size();
    if (d.size() % 2)
        d.push_back('\0');
    const std::uint16_t ibHnpm = static_cast<std::uint16_t>(d.size());
    Append16(d, static_cast<std::uint16_t>(b.starts.size()));
    Append16(d, 0);
    for (auto s : b.starts) Append16(d, s);
    Append16(d, static_cast<std::uint16_t>(end));
    Put16(d, 0, ibHnpm);
    // Swapping with an empty vector releases the offsets' memory. From here on Overwrite reads the
    // page map instead.
    std::vector<std::uint16_t>().swap(b.starts);
    b.sealed = true;
    if (m_levels.size() <= i)
        m_levels.resize(i + 1, 0);
    // The level is kept for Finish, which writes it into block 0's header or into the owning
    // bitmap block's header.
    m_levels[i] = FillLevel(kMaxBlockData - d.size());
    // The first block and each fill-level block wait for the levels of the blocks after them.
    if (m_sink && i != 0 && !IsBitmapBlock(i)) {
        // The data moves to the sink and the block keeps only the flag, so Finish skips it.
        m_sink(i, std::move(d));
        std::string().swap(d);
        b.handedOver = true;
    }
}

// Sealing every block first makes all levels known. Finish then fills block 0's signatures, user
// root and levels, plus each bitmap block's levels. An empty heap still yields one header block.
std::vector<std::string> HeapBuilder::Finish()
{
    if (m_blocks.empty()) {
        Block b;
        b.data.assign(kHnHdrSize, '\0');
        m_blocks.push_back(std::move(b));
    }
    for (std::size_t i = 0; i < m_blocks.size(); ++i) Seal(i);
    std::string& h = m_blocks[0].data;
    Put8(h, 2, kHnSig);
    Put8(h, 3, m_clientSig);
    Put32(h, 4, m_userRoot);
    // Levels are packed two per byte, the even entry in the low nibble, and ORed into zeroed
    // header bytes. For example, levels 3 and 5 give 0x53.
    auto putLevels = [&](std::string& d, std::size_t at, std::size_t first, std::size_t count) {
        for (std::size_t j = 0; j < count && first + j < m_levels.size(); ++j) {
            auto& byte = d[at + j / 2];
            byte = static_cast<char>(static_cast<std::uint8_t>(byte) | (m_levels[first + j] << (4 * (j % 2))));
        }
    };
    putLevels(h, 8, 0, 8);
    for (std::size_t i = 8; i < m_blocks.size(); i += 128) putLevels(m_blocks[i].data, 2, i, 128);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        if (m_blocks[i].handedOver)
            continue;
        if (m_sink)
            m_sink(i, std::move(m_blocks[i].data));
        else
            out.push_back(std::move(m_blocks[i].data));
    }
    m_blocks.clear();
    m_levels.clear();
    return out;
}

// Accepts a block only if its page map lies inside it and its count+1 offsets ascend and stay at
// or before the map. Allocation k then spans starts[k-1] to starts[k].
bool HeapReader::Parse(std::string data, Block& b, std::string& error)
{
    b.data = std::move(data);
    b.starts.clear();
    if (b.data.size() < 2) {
        error = "heap block too short";
        return false;
    }
    const std::size_t pm = Get16(b.data, 0);
    if (pm + 4 > b.data.size()) {
        error = "heap page map outside its block";
        return false;
    }
    const std::size_t cAlloc = Get16(b.data, pm);
    if (pm + 4 + 2 * (cAlloc + 1) > b.data.size()) {
        error = "heap page map cut short";
        return false;
    }
    for (std::size_t j = 0; j <= cAlloc; ++j) {
        const std::uint16_t s = Get16(b.data, pm + 4 + 2 * j);
        if (s > pm || (j > 0 && s < b.starts.back())) {
            error = "heap allocation offsets out of order";
            return false;
        }
        b.starts.push_back(s);
    }
    return true;
}

// All blocks are held in memory. m_read is cleared, so BlockAt indexes m_blocks directly.
bool HeapReader::Load(std::vector<std::string> blocks, std::string& error)
{
    m_blocks.clear();
    m_read = nullptr;
    m_cache.clear();
    if (blocks.empty() || blocks[0].size() < kHnHdrSize || Get8(blocks[0], 2) != kHnSig) {
        error = "heap header missing";
        return false;
    }
    m_clientSig = Get8(blocks[0], 3);
    m_userRoot = Get32(blocks[0], 4);
    m_blockCount = blocks.size();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Block b;
        b.index = i;
        if (!Parse(std::move(blocks[i]), b, error))
            return false;
        m_blocks.push_back(std::move(b));
    }
    return true;
}

// Only block 0 is read now, to check the header. Other blocks are read through `read` on demand
// and kept in a cache of at least one block.
bool HeapReader::Open(std::size_t blockCount, BlockReader read, std::size_t cacheBlocks, std::string& error)
{
    m_blocks.clear();
    m_cache.clear();
    m_nextSlot = 0;
    m_read = std::move(read);
    m_blockCount = blockCount;
    m_cacheBlocks = std::max<std::size_t>(1, cacheBlocks);
    std::string first;
    if (blockCount == 0 || !m_read(0, first) || first.size() < kHnHdrSize || Get8(first, 2) != kHnSig) {
        error = "heap header missing";
        return false;
    }
    m_clientSig = Get8(first, 3);
    m_userRoot = Get32(first, 4);
    Block b;
    if (!Parse(std::move(first), b, error))
        return false;
    m_cache.push_back(std::move(b));
    m_nextSlot = 1 % m_cacheBlocks;
    return true;
}

// Cached blocks are replaced in turn rather than by use, and appending may move the vector. A
// pointer or view from an earlier call may therefore not stay valid after a later one.
const HeapReader::Block* HeapReader::BlockAt(std::size_t index) const
{
    if (index >= m_blockCount)
        return nullptr;
    if (!m_read)
        return &m_blocks[index];
    for (const auto& b : m_cache)
        if (b.index == index)
            return &b;
    std::string data, error;
    Block b;
    b.index = index;
    if (!m_read(index, data) || !Parse(std::move(data), b, error))
        return nullptr;
    if (m_cache.size() < m_cacheBlocks) {
        m_cache.push_back(std::move(b));
        return &m_cache.back();
    }
    Block& slot = m_cache[m_nextSlot];
    m_nextSlot = (m_nextSlot + 1) % m_cacheBlocks;
    slot = std::move(b);
    return &slot;
}

// Decodes the HID the way MakeHid packs it. Index 0, or an index past the block's allocations,
// fails.
bool HeapReader::Get(std::uint32_t hid, std::string_view& out) const
{
    if ((hid & 0x1F) != 0)
        return false;
    const std::size_t index = (hid >> 5) & 0x7FF;
    const Block* b = BlockAt(hid >> 16);
    if (!b || index == 0 || index >= b->starts.size())
        return false;
    out = std::string_view(b->data).substr(b->starts[index - 1], b->starts[index] - b->starts[index - 1]);
    return true;
}

// With the lazy reader this reads every block through the cache. Blocks that fail to read are
// skipped.
std::size_t HeapReader::AllocationCount() const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_blockCount; ++i)
        if (const Block* b = BlockAt(i))
            n += b->starts.size() - 1;
    return n;
}

// Reserves a zero-filled leaf so its HID is known before the records are, for BuildBth to
// overwrite later. Returns 0 when there are no records or they exceed one allocation.
std::uint32_t AllocateBthLeaf(HeapBuilder& heap, std::size_t count, std::size_t recordSize)
{
    return count > 0 && count * recordSize <= kHnMaxAlloc ? heap.Allocate(std::string(count * recordSize, '\0')) : 0;
}

// Concatenates the records and frees the vector before building, so only the flat copy is held.
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt, std::vector<std::string> records,
                       BthPlaces places)
{
    std::string flat;
    flat.reserve(records.size() * (std::size_t{cbKey} + cbEnt));
    for (const auto& r : records) flat += r;
    std::vector<std::string>().swap(records);
    return BuildBth(heap, cbKey, cbEnt, std::string_view(flat), places);
}

// Tries the reserved leaf first. Otherwise the tree is built bottom up: each level is split into
// nodes of at most kHnMaxAlloc bytes, and each node passes its first key and HID to the level
// above, until one node remains.
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt, std::string_view records,
                       BthPlaces places)
{
    const std::uint32_t hidHeader = places.header;
    std::uint32_t root = 0;
    std::uint8_t levels = 0;
    std::size_t recSize = std::size_t{cbKey} + cbEnt;
    if (places.leaf != 0 && !records.empty() && records.size() <= kHnMaxAlloc &&
        heap.Overwrite(places.leaf, records)) {
        root = places.leaf;
        records = {};
    }
    if (!records.empty()) {
        std::string_view level = records;
        std::string up;  // the index records of the level above
        std::string next;
        for (;;) {
            const std::size_t count = level.size() / recSize;
            const std::size_t perNode = kHnMaxAlloc / recSize;
            // Nodes get near-equal shares. For example, 10 records with perNode 4 make 3 nodes
            // holding records 0-2, 3-5 and 6-9.
            const std::size_t nodes = (count + perNode - 1) / perNode;
            next.clear();
            for (std::size_t n = 0; n < nodes; ++n) {
                const std::size_t first = n * count / nodes;
                const std::size_t last = (n + 1) * count / nodes;
                const std::uint32_t hid = heap.Allocate(level.substr(first * recSize, (last - first) * recSize));
                next.append(level.substr(first * recSize, cbKey));
                Append32(next, hid);
            }
            // The root is the HID in the single remaining index record. `levels` counts the index
            // levels above the leaves, 0 when one leaf holds everything.
            if (nodes == 1) {
                root = Get32(next, cbKey);
                break;
            }
            up.swap(next);
            level = up;
            recSize = std::size_t{cbKey} + 4;
            ++levels;
        }
    }
    std::string hdr(kBthHeaderSize, '\0');
    Put8(hdr, 0, kClientBth);
    Put8(hdr, 1, cbKey);
    Put8(hdr, 2, cbEnt);
    Put8(hdr, 3, levels);
    Put32(hdr, 4, root);
    // With a reserved header place, the header is written there, and 0 is returned if that fails.
    if (hidHeader != 0)
        return heap.Overwrite(hidHeader, hdr) ? hidHeader : 0;
    return heap.Allocate(hdr);
}

namespace {

// Descends depth-first, appending leaf records in key order. Records at level 0 are cbKey+cbEnt
// bytes; at higher levels they are the key plus a 4-byte child HID.
bool ReadBthLevel(const HeapReader& heap, std::uint32_t hid, unsigned level, std::size_t cbKey, std::size_t cbEnt,
                  std::vector<std::string>& records, std::string& error)
{
    std::string_view view;
    if (!heap.Get(hid, view)) {
        error = "B-tree-on-heap node missing";
        return false;
    }
    const std::string node(view);  // the reads below may move the heap's blocks
    const std::size_t recSize = level == 0 ? cbKey + cbEnt : cbKey + 4;
    if (node.size() % recSize != 0) {
        error = "B-tree-on-heap node size wrong";
        return false;
    }
    for (std::size_t at = 0; at < node.size(); at += recSize) {
        if (level == 0)
            records.emplace_back(node.substr(at, recSize));
        else if (!ReadBthLevel(heap, Get32(node, at + cbKey), level - 1, cbKey, cbEnt, records, error))
            return false;
    }
    return true;
}

}  // namespace

// A root of 0 means an empty tree and yields no records. A cbKey of 0 or over 16, or more than 8
// levels, is refused.
bool ReadBth(const HeapReader& heap, std::uint32_t hidHeader, std::uint8_t& cbKey, std::uint8_t& cbEnt,
             std::vector<std::string>& records, std::string& error)
{
    std::string_view hdr;
    if (!heap.Get(hidHeader, hdr) || hdr.size() < 8 || Get8(hdr, 0) != kClientBth) {
        error = "B-tree-on-heap header missing";
        return false;
    }
    cbKey = Get8(hdr, 1);
    cbEnt = Get8(hdr, 2);
    const unsigned levels = Get8(hdr, 3);
    const std::uint32_t root = Get32(hdr, 4);
    if (cbKey == 0 || cbKey > 16 || levels > 8) {
        error = "B-tree-on-heap header invalid";
        return false;
    }
    records.clear();
    if (root == 0)
        return true;
    if (!ReadBthLevel(heap, root, levels, cbKey, cbEnt, records, error))
        return false;
    for (std::size_t i = 1; i < records.size(); ++i) {
        // keys are little-endian integers: compare from the most significant byte
        const auto& a = records[i - 1];
        const auto& b = records[i];
        bool less = false;
        for (std::size_t k = cbKey; k-- > 0;) {
            if (a[k] != b[k]) {
                less = static_cast<std::uint8_t>(a[k]) < static_cast<std::uint8_t>(b[k]);
                break;
            }
        }
        // Equal neighbouring keys also fail, since `less` stays false.
        if (!less) {
            error = "B-tree-on-heap keys out of order";
            return false;
        }
    }
    return true;
}

}  // namespace vt::pst
