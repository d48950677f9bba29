// Heap-on-node (allocations in the blocks of one node) and the B-tree-on-heap built from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pst {

/// The most blocks one heap can have: a HID keeps the block index in 16 bits.
constexpr std::size_t kHeapMaxBlocks = 0x10000;

/// Builds a heap: allocations packed into blocks of at most 8176 bytes, each with its page map.
class HeapBuilder {
public:
    /// Receives a finished block and its index in the heap.
    using BlockSink = std::function<void(std::size_t index, std::string block)>;

    explicit HeapBuilder(std::uint8_t clientSig) : m_clientSig(clientSig) {}
    /// Hands every finished block to `sink` as soon as no allocation can change it any more, so that a big heap
    /// need not stay in memory; the first block and the fill-level blocks follow from Finish. Set it before the
    /// first allocation.
    void SetSink(BlockSink sink) { m_sink = std::move(sink); }
    /// Allocates `bytes` (at most 3580) and returns its HID; 0 once the heap has no room left (a HID counts at
    /// most 65,536 blocks), after which Full() is true.
    std::uint32_t Allocate(std::string_view bytes);
    bool Full() const { return m_full; }
    /// Replaces the bytes of an allocation of the first block (same size), so that a header can be the heap's
    /// first item and be filled in once what it points to is allocated. False for any other HID.
    bool Overwrite(std::uint32_t hid, std::string_view bytes);
    void SetUserRoot(std::uint32_t hid) { m_userRoot = hid; }
    /// The heap's blocks, in order, ready to become the node's data (with a sink: the blocks not handed over
    /// yet go to the sink, and the result is empty). The builder is empty afterwards.
    std::vector<std::string> Finish();
    /// The number of blocks so far.
    std::size_t BlockCount() const { return m_blocks.size(); }

private:
    struct Block {
        std::string data;                   // header placeholder + allocations; the finished block once sealed
        std::vector<std::uint16_t> starts;  // allocation offsets
        bool sealed = false;
        bool handedOver = false;
    };
    static std::size_t HeaderSize(std::size_t blockIndex);
    /// Appends the page map; the block takes no more allocations afterwards.
    void Seal(std::size_t index);
    std::uint8_t m_clientSig;
    std::uint32_t m_userRoot = 0;
    std::vector<Block> m_blocks;
    std::vector<std::uint8_t> m_levels;  ///< fill level of every sealed block
    BlockSink m_sink;
    bool m_full = false;
};

/// Reads a heap from its blocks: all at once, or block by block as allocations are asked for, keeping only a few
/// in memory (a big table's heap need not fit in memory).
class HeapReader {
public:
    /// Reads block `index` of the heap into `out`.
    using BlockReader = std::function<bool(std::size_t index, std::string& out)>;

    bool Load(std::vector<std::string> blocks, std::string& error);
    /// Reads the first block now and the others when they are needed, `cacheBlocks` at a time.
    bool Open(std::size_t blockCount, BlockReader read, std::size_t cacheBlocks, std::string& error);
    std::uint8_t ClientSig() const { return m_clientSig; }
    std::uint32_t UserRoot() const { return m_userRoot; }
    /// The bytes of an allocation; false for an invalid HID or an unreadable block. After Open, the view lasts
    /// until the next Get.
    bool Get(std::uint32_t hid, std::string_view& out) const;
    std::size_t AllocationCount() const;

private:
    struct Block {
        std::size_t index = 0;
        std::string data;
        std::vector<std::uint16_t> starts;  // cAlloc + 1 offsets
    };
    static bool Parse(std::string data, Block& b, std::string& error);
    const Block* BlockAt(std::size_t index) const;

    std::vector<Block> m_blocks;  ///< every block (Load)
    std::size_t m_blockCount = 0;
    BlockReader m_read;           ///< set by Open: m_blocks is then a small cache
    std::size_t m_cacheBlocks = 0;
    mutable std::vector<Block> m_cache;
    mutable std::size_t m_nextSlot = 0;
    std::uint8_t m_clientSig = 0;
    std::uint32_t m_userRoot = 0;
};

/// Bytes of a BTHHEADER, for allocating its place ahead of the records.
constexpr std::size_t kBthHeaderSize = 8;
/// Places of a B-tree-on-heap allocated in the first block ahead of what they hold, so that the header and the
/// records lie first in the heap, as mail programs lay them out: `header` (kBthHeaderSize bytes) and `leaf`
/// (exactly the records' size, when they fit one node). 0 for a place not allocated ahead.
struct BthPlaces {
    std::uint32_t header = 0;
    std::uint32_t leaf = 0;
};
/// Writes a B-tree-on-heap of sorted (key, data) records and returns the HID of its BTHHEADER: `places.header`
/// when given, else a new allocation after the records. The records go into `places.leaf` when given and they
/// fit it, else into new allocations.
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt,
                       std::vector<std::string> sortedRecords, BthPlaces places = {});
/// The same from records stored back to back (`records.size()` a multiple of cbKey + cbEnt).
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt, std::string_view records,
                       BthPlaces places = {});
/// Allocates the place of the one leaf of a B-tree-on-heap of `count` records of `recordSize` bytes; 0 when there
/// are none or they need more than one node.
std::uint32_t AllocateBthLeaf(HeapBuilder& heap, std::size_t count, std::size_t recordSize);
/// Reads every record (key followed by data) of a B-tree-on-heap in key order.
bool ReadBth(const HeapReader& heap, std::uint32_t hidHeader, std::uint8_t& cbKey, std::uint8_t& cbEnt,
             std::vector<std::string>& records, std::string& error);

}  // namespace vt::pst
