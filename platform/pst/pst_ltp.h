// Property contexts and table contexts: building them on a heap and reading them back.
#pragma once

#include "pst_file.h"
#include "pst_block_sink.h"
#include "pst_block_source.h"
#include "pst_heap.h"

#include <functional>
#include <optional>

namespace vt::pst {

constexpr std::uint16_t kTypeObject = 0x000D;

constexpr std::uint32_t Tag(std::uint16_t id, std::uint16_t type) { return (std::uint32_t{id} << 16) | type; }
constexpr std::uint32_t Tag(const Property& p) { return Tag(p.id, static_cast<std::uint16_t>(p.type)); }

/// Size of a fixed-size type's value (0 for variable-size types).
std::size_t FixedSize(std::uint16_t type);
/// The bytes of a variable-size value as stored.
std::string EncodeVariable(const Property& p);
/// A value from stored bytes.
PropData DecodeVariable(std::uint16_t type, std::string_view bytes);
std::int64_t DecodeFixed(std::uint16_t type, std::string_view bytes);

/// Subnodes a PC or TC needs (values too big for the heap, a large row matrix); nids are given out here.
class SubnodeList {
public:
    std::uint32_t Add(std::uint64_t bidData, std::uint64_t bidSub = 0);
    void AddFixed(std::uint32_t nid, std::uint64_t bidData, std::uint64_t bidSub) { m_entries.push_back({nid, bidData, bidSub}); }
    std::vector<SubnodeEntry>& Entries() { return m_entries; }
    const std::vector<SubnodeEntry>& Entries() const { return m_entries; }

private:
    std::vector<SubnodeEntry> m_entries;
    std::uint32_t m_next = 0x100;
};

/// A value already stored elsewhere: a subnode (`hnid`) or, for an object, its (nid, size) reference `bytes`.
struct PresetValue {
    std::uint16_t id = 0;
    std::uint16_t type = 0;
    std::uint32_t hnid = 0;
    std::string bytes;
};
/// A property context for `props` (ids resolved) plus `preset` values; returns the heap blocks.
std::vector<std::string> BuildPc(const std::vector<Property>& props, BlockSink& db, SubnodeList& subs,
                                 const std::vector<PresetValue>& preset = {});

/// Rows come one at a time so that big tables need not be in memory as properties.
using RowSource = std::function<std::uint32_t(std::size_t index, std::vector<Property>& row)>;

/// Where the writing of a big table stood after its first `rows` rows, kept so that the same table written again
/// with rows added at its end starts there: the blocks of those rows (their values on the heap, their part of the
/// row matrix, their big values) are shared with the table written before instead of being made again. Only for
/// a sink that keeps block references (BlockSink::RetainBlock), and only while the rows before `rows` stay as
/// they were: whoever changes or removes one calls Reset. One thread at a time, as the table it belongs to.
struct TcResume {
    std::vector<std::uint32_t> columnTags;  ///< as the table was written with
    std::size_t rows = 0;                   ///< 0: nothing to start from
    std::optional<HeapBuilder> heap;
    std::vector<std::uint64_t> heapBids;    ///< the heap's blocks handed over by then (0 where none yet)
    std::vector<std::uint32_t> heapSizes;
    SubnodeList subs;
    std::vector<std::uint64_t> matrixBids;  ///< the row matrix's full blocks
    std::vector<std::uint32_t> matrixSizes;
    std::vector<std::uint64_t> rowIndex;    ///< row id in the high half, row number in the low half
    std::uint32_t hidIndexHeader = 0;
    std::uint32_t hidInfo = 0;

    void Reset() { *this = TcResume{}; }
};

/// Writes a table context and returns the BID of its node data. Its blocks are written as they fill: memory
/// follows the row count (8 bytes a row), not the table's size. `subs` must start empty. 0 when the table does
/// not fit in one heap; what it wrote is released again. With `resume`, the writing starts where the one before
/// stood (when it can: same columns, no fewer rows, the blocks still there), and `resume` is left for the next.
std::uint64_t WriteTc(std::vector<std::uint32_t> columnTags, std::size_t rowCount, const RowSource& rows,
                      BlockSink& db, SubnodeList& subs, TcResume* resume = nullptr);

/// A property context written as node data into `out`: returns its data BID, and its subnode tree in `bidSub`.
std::uint64_t WritePcNode(const std::vector<Property>& props, BlockSink& out, std::uint64_t& bidSub);
/// A table context written as node data into `out` (its subnode tree in `bidSub`); 0 and `failed` set when it
/// does not fit in its heap.
std::uint64_t WriteTcNode(const std::vector<std::uint32_t>& cols, std::size_t count, const RowSource& rows,
                          BlockSink& out, bool& failed, std::uint64_t& bidSub, TcResume* resume = nullptr);

/// Reads a property context from its node data and subnodes.
bool ReadPc(const BlockSource& db, std::uint64_t bidData, const std::vector<SubnodeEntry>& subs,
            std::vector<Property>& props, std::string& error);

struct TcInfo {
    std::vector<std::uint32_t> columnTags;
    std::size_t rowCount = 0;
};
using RowSink = std::function<void(std::uint32_t rowId, std::vector<Property>& row)>;
bool ReadTc(const BlockSource& db, std::uint64_t bidData, const std::vector<SubnodeEntry>& subs, TcInfo& info,
            const RowSink& sink, std::string& error);

}  // namespace vt::pst
