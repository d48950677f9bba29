// Heap-on-node (allocations in the blocks of one node) and the B-tree-on-heap built from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pst {

/// Builds a heap: allocations packed into blocks of at most 8176 bytes, each with its page map.
class HeapBuilder {
public:
    explicit HeapBuilder(std::uint8_t clientSig) : m_clientSig(clientSig) {}
    /// Allocates `bytes` (at most 3580) and returns its HID.
    std::uint32_t Allocate(std::string_view bytes);
    void SetUserRoot(std::uint32_t hid) { m_userRoot = hid; }
    /// The heap's blocks, in order, ready to become the node's data. The builder is empty afterwards.
    std::vector<std::string> Finish();

private:
    struct Block {
        std::string data;                   // header placeholder + allocations
        std::vector<std::uint16_t> starts;  // allocation offsets
    };
    static std::size_t HeaderSize(std::size_t blockIndex);
    std::uint8_t m_clientSig;
    std::uint32_t m_userRoot = 0;
    std::vector<Block> m_blocks;
};

/// Reads a heap from its blocks.
class HeapReader {
public:
    bool Load(std::vector<std::string> blocks, std::string& error);
    std::uint8_t ClientSig() const { return m_clientSig; }
    std::uint32_t UserRoot() const { return m_userRoot; }
    /// The bytes of an allocation; false for an invalid HID.
    bool Get(std::uint32_t hid, std::string_view& out) const;
    std::size_t AllocationCount() const;

private:
    struct Block {
        std::string data;
        std::vector<std::uint16_t> starts;  // cAlloc + 1 offsets
    };
    std::vector<Block> m_blocks;
    std::uint8_t m_clientSig = 0;
    std::uint32_t m_userRoot = 0;
};

/// Writes a B-tree-on-heap of sorted (key, data) records and returns the HID of its BTHHEADER.
std::uint32_t BuildBth(HeapBuilder& heap, std::uint8_t cbKey, std::uint8_t cbEnt,
                       std::vector<std::string> sortedRecords);
/// Reads every record (key followed by data) of a B-tree-on-heap in key order.
bool ReadBth(const HeapReader& heap, std::uint32_t hidHeader, std::uint8_t& cbKey, std::uint8_t& cbEnt,
             std::vector<std::string>& records, std::string& error);

}  // namespace vt::pst
