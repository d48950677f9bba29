// Property contexts and table contexts.
#include "pst_ltp.h"

#include "pst_bytes.h"
#include "pst_heap.h"
#include "pst_layout.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

// Gives the byte width of each fixed-size property type. Every other type, such as strings, binary
// and multi-value types, gives 0, and callers read 0 as "stored through an HNID".
std::size_t FixedSize(std::uint16_t type)
{
    switch (type) {
    case 0x0002: return 2;                                // Int16
    case 0x0003: case 0x0004: case 0x000A: return 4;      // Int32, Float, ErrorCode
    case 0x000B: return 1;                                // Boolean
    case 0x0005: case 0x0006: case 0x0007: case 0x0014: case 0x0040: return 8;  // Double, Currency, AppTime, Int64, SysTime
    default: return 0;
    }
}

// Turns a variable-size value into the bytes stored for it. Strings go out as UTF-16 bytes, and a
// value held as raw bytes goes out unchanged. A variant the type does not expect yields an empty
// string, which StoreVariable writes as HNID 0.
std::string EncodeVariable(const Property& p)
{
    if (const auto* content = std::get_if<ValueContent>(&p.value)) {
        // Normally written as a stream of its own; a small one is read whole here.
        std::string out;
        // An empty content handle gives no bytes. Otherwise every piece is appended, and the
        // callback returns true so that Read goes on to the end.
        if (*content)
            (*content)->Read([&](std::string_view piece) {
                out.append(piece);
                return true;
            });
        return out;
    }
    const auto type = static_cast<std::uint16_t>(p.type);
    if (type == 0x001F) {
        if (auto* s = std::get_if<std::u16string>(&p.value))
            return Utf16Bytes(*s);
        if (auto* s = std::get_if<std::string>(&p.value))
            return *s;
        return {};
    }
    // A multi-value string is a count, then one 4-byte start offset per string counted from the
    // buffer's start, then the UTF-16 bytes back to back.
    if (type == 0x101F) {
        const auto* list = std::get_if<std::vector<std::u16string>>(&p.value);
        if (!list)
            return {};
        std::string out;
        Append32(out, static_cast<std::uint32_t>(list->size()));
        // The strings begin right after the count and the offset table. For {"ab", "c"} that is 4
        // + 4*2 = 12, so the offsets are 12 and 16 and the buffer is 18 bytes long.
        std::uint32_t at = static_cast<std::uint32_t>(4 + 4 * list->size());
        for (const auto& s : *list) {
            Append32(out, at);
            at += static_cast<std::uint32_t>(s.size() * 2);
        }
        for (const auto& s : *list) out += Utf16Bytes(s);
        return out;
    }
    if (auto* s = std::get_if<std::string>(&p.value))
        return *s;
    if (auto* s = std::get_if<std::u16string>(&p.value))
        return Utf16Bytes(*s);
    return {};
}

// Reverses EncodeVariable. Text becomes UTF-16, a multi-value string becomes its list, and every
// other type is returned as the raw bytes.
PropData DecodeVariable(std::uint16_t type, std::string_view b)
{
    if (type == 0x001F)
        return Utf16FromBytes(b);
    if (type == 0x101F) {
        std::vector<std::u16string> list;
        if (b.size() >= 4) {
            const std::uint32_t n = Get32(b, 0);
            // Computed in 64 bits so that a huge count cannot wrap and pass the check. It ensures
            // every offset slot read below lies inside the buffer.
            if (4 + std::uint64_t{n} * 4 <= b.size()) {
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint32_t from = Get32(b, 4 + 4 * i);
                    // Each string ends where the next one starts, and the last one runs to the end
                    // of the buffer. An entry with reversed or out-of-range offsets is skipped, so
                    // the list can come out shorter than n.
                    const std::uint32_t to = i + 1 < n ? Get32(b, 8 + 4 * i) : static_cast<std::uint32_t>(b.size());
                    if (from <= to && to <= b.size())
                        list.push_back(Utf16FromBytes(b.substr(from, to - from)));
                }
            }
        }
        return list;
    }
    return std::string(b);
}

// Reads a fixed-size value into an int64. Input shorter than the type's width gives 0, and so does
// a variable-size type.
std::int64_t DecodeFixed(std::uint16_t type, std::string_view b)
{
    if (b.size() < FixedSize(type))
        return 0;
    switch (FixedSize(type)) {
    case 1: return Get8(b, 0);
    // Int16 is sign-extended, and of the 4-byte types only Int32 (0x0003) is. Float and ErrorCode
    // are zero-extended, so their 32 bits stay intact.
    case 2: return static_cast<std::int16_t>(Get16(b, 0));
    case 4: return type == 0x0003 ? static_cast<std::int64_t>(static_cast<std::int32_t>(Get32(b, 0)))
                                  : static_cast<std::int64_t>(Get32(b, 0));
    // The 8 bytes are taken as they stand, so a Double keeps its bit pattern inside the int64.
    case 8: return static_cast<std::int64_t>(Get64(b, 0));
    default: return 0;
    }
}

namespace {

// Writes the low `size` bytes of the property's int64 in little-endian order. For example, 0x1234
// with size 2 gives 0x34 0x12. A value that is not an int64 gives all zeros.
std::string FixedBytes(const Property& p, std::size_t size)
{
    std::int64_t v = 0;
    if (auto* i = std::get_if<std::int64_t>(&p.value))
        v = *i;
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
    return out;
}

/// Stores a variable-size value: empty as 0, in the heap when small, else in a subnode.
std::uint32_t StoreVariable(const std::string& bytes, HeapBuilder& heap, BlockSink& db, SubnodeList& subs)
{
    // HNID 0 marks "no data", which LoadVariable turns back into an empty value.
    if (bytes.empty())
        return 0;
    if (bytes.size() <= kHnMaxAlloc)
        return heap.Allocate(bytes);
    // Too big for one heap allocation, so the bytes become a stream. The subnode NID returned by
    // Add is stored in place of a HID.
    return subs.Add(db.WriteStream(bytes));
}

// Fetches the bytes an HNID names. Zero gives empty and succeeds. A NID whose low 5 bits are the
// HID type is read from the heap, and anything else is looked up in the subnode list, where the
// first matching NID wins.
bool LoadVariable(const BlockSource& db, const HeapReader& heap, const std::vector<SubnodeEntry>& subs,
                  std::uint32_t hnid, std::string& out)
{
    out.clear();
    if (hnid == 0)
        return true;
    if ((hnid & 0x1F) == kNidTypeHid) {
        std::string_view v;
        if (!heap.Get(hnid, v))
            return false;
        out.assign(v);
        return true;
    }
    for (const auto& s : subs)
        if (s.nid == hnid)
            return db.ReadStream(s.bidData, out);
    return false;
}

// True for a non-zero HNID that is not a HID, that is, a value stored in a subnode.
bool IsSubnodeValue(std::uint32_t hnid)
{
    return hnid != 0 && (hnid & 0x1F) != kNidTypeHid;
}

// Reads a subnode value as text in one step, without first copying it into a byte string. It fails
// when the NID is not in the list.
bool LoadVariableText(const BlockSource& db, const std::vector<SubnodeEntry>& subs, std::uint32_t hnid,
                      std::u16string& out)
{
    for (const auto& s : subs)
        if (s.nid == hnid)
            return db.ReadText(s.bidData, out);
    return false;
}

// Opens a node's heap for reading and checks that its client signature is the one expected.
bool LoadHeap(const BlockSource& db, std::uint64_t bidData, HeapReader& heap, std::uint8_t clientSig,
              std::string& error)
{
    // Block by block: a big table's heap is read as its rows need it, not all at once.
    std::vector<std::uint64_t> leaves;
    std::vector<std::uint32_t> sizes;
    if (!db.ReadDataLeaves(bidData, leaves, sizes)) {
        error = "node data unreadable";
        return false;
    }
    // `leaves` is copied into the reader's callback so that it outlives this function. `db` is
    // held by reference, so the BlockSource must outlive the HeapReader.
    auto read = [&db, leaves](std::size_t index, std::string& out) { return db.ReadBlock(leaves[index], out); };
    // Only 16 blocks of the heap are cached at a time.
    if (!heap.Open(leaves.size(), read, 16, error))
        return false;
    if (heap.ClientSig() != clientSig) {
        error = "heap of the wrong kind";
        return false;
    }
    return true;
}

}  // namespace

// Gives each subnode an LTP-type NID whose index counts up from m_next, so NIDs within one list do
// not repeat.
std::uint32_t SubnodeList::Add(std::uint64_t bidData, std::uint64_t bidSub)
{
    const std::uint32_t nid = MakeNid(kNidTypeLtp, m_next++);
    m_entries.push_back({nid, bidData, bidSub});
    return nid;
}

// Builds a property context heap and returns its blocks. Properties are sorted by id, so the
// B-tree records come out in key order.
std::vector<std::string> BuildPc(const std::vector<Property>& propsIn, BlockSink& db, SubnodeList& subs,
                                 const std::vector<PresetValue>& preset)
{
    std::vector<const Property*> props;
    for (const auto& p : propsIn) props.push_back(&p);
    // std::sort is not stable. When two properties share an id, which of them the duplicate check
    // below keeps is unspecified.
    std::sort(props.begin(), props.end(), [](const Property* a, const Property* b) { return a->id < b->id; });
    HeapBuilder heap(kClientPc);
    // The B-tree header comes first (HID 0x20), as readers expect, and its records second (HID 0x40) when they fit
    // one node, as mail programs lay them out; the values follow. Both are filled in at the end.
    std::vector<std::uint16_t> ids;
    for (const Property* p : props) ids.push_back(p->id);
    for (const auto& pv : preset) ids.push_back(pv.id);
    std::sort(ids.begin(), ids.end());
    // The leaf is sized to the final record count. Ids that occur in both the properties and the
    // presets are counted once, because a preset replaces the record rather than adding one.
    const std::size_t recordCount = static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
    const std::uint32_t hidHeader = heap.Allocate(std::string(kBthHeaderSize, '\0'));
    // Each record is 8 bytes: a 2-byte key and 6 bytes of data, namely the type and a 4-byte value
    // or HNID.
    const std::uint32_t hidRecords = AllocateBthLeaf(heap, recordCount, 8);
    std::vector<std::string> records;
    for (const Property* p : props) {
        if (!records.empty() && Get16(records.back(), 0) == p->id)
            continue;
        const auto type = static_cast<std::uint16_t>(p->type);
        std::string rec(8, '\0');
        Put16(rec, 0, p->id);
        Put16(rec, 2, type);
        const std::size_t fixed = FixedSize(type);
        // Values of up to 4 bytes sit in the record's own 4-byte slot. 8-byte values get a heap
        // allocation of their own, and everything else goes through StoreVariable.
        if (fixed > 0 && fixed <= 4) {
            rec.replace(4, fixed, FixedBytes(*p, fixed));
        } else if (fixed == 8) {
            Put32(rec, 4, heap.Allocate(FixedBytes(*p, 8)));
        } else {
            Put32(rec, 4, StoreVariable(EncodeVariable(*p), heap, db, subs));
        }
        records.push_back(std::move(rec));
    }
    for (const auto& pv : preset) {
        std::string rec(8, '\0');
        Put16(rec, 0, pv.id);
        Put16(rec, 2, pv.type);
        // An object preset brings its bytes, which are allocated here. Any other preset brings a
        // ready HNID that is stored unchanged.
        Put32(rec, 4, pv.type == kTypeObject ? heap.Allocate(pv.bytes) : pv.hnid);
        // The preset's record replaces one with the same id or is inserted in order, so `records`
        // stays sorted for BuildBth.
        auto pos = std::lower_bound(records.begin(), records.end(), pv.id,
                                    [](const std::string& r, std::uint16_t id) { return Get16(r, 0) < id; });
        if (pos != records.end() && Get16(*pos, 0) == pv.id)
            *pos = std::move(rec);
        else
            records.insert(pos, std::move(rec));
    }
    // The B-tree header HID becomes the heap's user root, which is what ReadPc starts from.
    heap.SetUserRoot(BuildBth(heap, 2, 6, std::move(records), {hidHeader, hidRecords}));
    // No sink is set, so Finish returns every block.
    return heap.Finish();
}

std::uint64_t WritePcNode(const std::vector<Property>& props, BlockSink& out, std::uint64_t& bidSub)
{
    SubnodeList subs;
    // BuildPc runs first because it adds the subnodes of large values. Only then is the subnode
    // list complete and ready to be written.
    const auto chunks = BuildPc(props, out, subs);
    bidSub = out.WriteSubnodes(subs.Entries());
    return out.WriteData(chunks);
}

// Writes a table node and its subnode list. On failure it returns 0 with bidSub 0. `failed` is
// only ever set here, never cleared, so it can gather failures across several calls.
std::uint64_t WriteTcNode(const std::vector<std::uint32_t>& cols, std::size_t count, const RowSource& rows,
                          BlockSink& out, bool& failed, std::uint64_t& bidSub)
{
    SubnodeList subs;
    const std::uint64_t bid = WriteTc(cols, count, rows, out, subs);
    if (!bid) {
        failed = true;
        bidSub = 0;
        return 0;
    }
    bidSub = out.WriteSubnodes(subs.Entries());
    return bid;
}

// Reads every property of a property context, in key order, into `props`. Any missing value fails
// the whole read.
bool ReadPc(const BlockSource& db, std::uint64_t bidData, const std::vector<SubnodeEntry>& subs,
            std::vector<Property>& props, std::string& error)
{
    HeapReader heap;
    if (!LoadHeap(db, bidData, heap, kClientPc, error))
        return false;
    std::uint8_t cbKey = 0, cbEnt = 0;
    std::vector<std::string> records;
    if (!ReadBth(heap, heap.UserRoot(), cbKey, cbEnt, records, error))
        return false;
    // A property context's records must be 2-byte keys with 6 bytes of data, matching what BuildPc
    // writes.
    if (cbKey != 2 || cbEnt != 6) {
        error = "property context with a bad record size";
        return false;
    }
    props.clear();
    for (const auto& r : records) {
        Property p;
        p.id = Get16(r, 0);
        const std::uint16_t type = Get16(r, 2);
        p.type = static_cast<PropType>(type);
        const std::uint32_t hnid = Get32(r, 4);
        const std::size_t fixed = FixedSize(type);
        if (fixed > 0 && fixed <= 4) {
            // Small fixed values are decoded from the record's slot, which starts at byte 4 and is
            // 4 bytes long.
            p.value = DecodeFixed(type, std::string_view(r).substr(4));
        } else if (fixed == 8) {
            std::string_view v;
            // An 8-byte value must be a heap allocation of exactly 8 bytes.
            if (!heap.Get(hnid, v) || v.size() != 8) {
                error = "property value missing";
                return false;
            }
            p.value = DecodeFixed(type, v);
        } else if (type == 0x001F && IsSubnodeValue(hnid)) {
            // Text too big for the heap goes from its blocks straight into the value.
            std::u16string text;
            if (!LoadVariableText(db, subs, hnid, text)) {
                error = "property value missing";
                return false;
            }
            p.value = std::move(text);
        } else {
            std::string bytes;
            if (!LoadVariable(db, heap, subs, hnid, bytes)) {
                error = "property value missing";
                return false;
            }
            // Text and multi-value text are decoded. Every other variable type keeps the stored
            // bytes, and an HNID of 0 gives an empty value.
            if (type == 0x001F || type == 0x101F)
                p.value = DecodeVariable(type, bytes);
            else
                p.value = std::move(bytes);  // bytes are the value as they stand
        }
        props.push_back(std::move(p));
    }
    return true;
}

// Writes a table context: column layout, row matrix, row index and TCINFO. It returns the heap's
// data tree BID, or 0 when the heap ran out of room.
std::uint64_t WriteTc(std::vector<std::uint32_t> tags, std::size_t rowCount, const RowSource& rows,
                      BlockSink& db, SubnodeList& subs)
{
    // Row id and row version are removed here because they are always added as the first two
    // columns below.
    tags.erase(std::remove_if(tags.begin(), tags.end(),
                              [](std::uint32_t t) { return t == kTagLtpRowId || t == kTagLtpRowVer; }),
               tags.end());
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    if (tags.size() > 253)
        tags.resize(253);  // the column count is one byte; row id and version take two
    struct Col {
        std::uint32_t tag;
        std::uint16_t ib = 0;
        std::uint8_t cb = 0;
        std::uint8_t bit = 0;
    };
    std::vector<Col> cols{{kTagLtpRowId}, {kTagLtpRowVer}};
    for (auto t : tags) cols.push_back({t});
    // Variable-size columns hold a 4-byte HNID, so their cell is 4 bytes wide.
    auto cellSize = [](std::uint32_t tag) {
        const std::size_t f = FixedSize(static_cast<std::uint16_t>(tag));
        return static_cast<std::uint8_t>(f ? f : 4);
    };
    std::uint16_t at = 0;
    std::uint8_t bit = 0;
    std::uint16_t rgib[4] = {};
    // Each group lists the cell widths placed in it. Group 0 is handled specially so that all
    // 8-byte cells come before the 4-byte ones.
    const std::uint8_t groups[4][2] = {{8, 4}, {2, 2}, {1, 1}, {0, 0}};
    // row id and row version first, then 8- and 4-byte cells, 2-byte, 1-byte
    for (auto& c : cols) c.cb = cellSize(c.tag);
    cols[0].ib = 0, cols[0].bit = bit++;
    cols[1].ib = 4, cols[1].bit = bit++;
    at = 8;
    // After each group, rgib records where that group ends. For example, with an Int64, a string
    // and a Boolean column: Int64 at 8, string at 16, so rgib[0] = 20; rgib[1] = 20; Boolean at
    // 20, so rgib[2] = 21.
    for (int g = 0; g < 3; ++g) {
        for (std::size_t i = 2; i < cols.size(); ++i) {
            if (cols[i].cb != groups[g][0] && cols[i].cb != groups[g][1])
                continue;
            if (g == 0 && cols[i].cb == 4)
                continue;
            cols[i].ib = at, cols[i].bit = bit++;
            at += cols[i].cb;
        }
        if (g == 0) {
            for (std::size_t i = 2; i < cols.size(); ++i) {
                if (cols[i].cb != 4)
                    continue;
                cols[i].ib = at, cols[i].bit = bit++;
                at += 4;
            }
        }
        rgib[g] = at;
    }
    // One existence bit per column, including row id and version, rounded up to whole bytes. Five
    // columns need 1 byte, so rgib[3] and the row size in the example are 22.
    const std::size_t cebSize = (cols.size() + 7) / 8;
    rgib[3] = static_cast<std::uint16_t>(at + cebSize);
    const std::size_t rowSize = rgib[3];

    // The heap's blocks go to disk as they fill; only their BIDs stay.
    std::vector<std::uint64_t> heapBids;
    std::vector<std::uint32_t> heapSizes;
    HeapBuilder heap(kClientTc);
    // Blocks can arrive out of index order, since the first block only comes from Finish. The
    // vectors therefore grow to fit whichever index arrives.
    heap.SetSink([&](std::size_t index, std::string block) {
        if (heapBids.size() <= index) {
            heapBids.resize(index + 1, 0);
            heapSizes.resize(index + 1, 0);
        }
        heapSizes[index] = static_cast<std::uint32_t>(block.size());
        heapBids[index] = db.WriteBlock(block, false);
    });
    // As in the stores mail programs write, the row index's B-tree header comes first (HID 0x20: readers take
    // the first allocation of any heap for a B-tree header), TCINFO second (HID 0x40, the user root) and the
    // index records third when they fit one node; all are filled in at the end.
    const std::uint32_t hidIndexHeader = heap.Allocate(std::string(kBthHeaderSize, '\0'));
    const std::uint32_t hidInfo = heap.Allocate(std::string(kTcInfoHeader + cols.size() * kTcColDesc, '\0'));
    // Space for one index record of 8 bytes (a 4-byte row id and a 4-byte row number) per row.
    const std::uint32_t hidIndexLeaf = AllocateBthLeaf(heap, rowCount, 8);
    // Rows never straddle blocks: each block of a large row matrix holds a whole number of rows, and every block
    // but the last is padded to the full 8,176 bytes, since readers find row N at block N / rows-per-block.
    const std::size_t perBlock = kMaxBlockData / rowSize;
    // A matrix that fits one heap allocation is stored in the heap rather than in a subnode. With
    // 22-byte rows that holds up to 162 rows, since 162 * 22 = 3564.
    const bool inHeap = rowCount * rowSize <= kHnMaxAlloc;
    std::vector<std::uint64_t> matrixBids;
    std::vector<std::uint32_t> matrixSizes;
    std::string matrix;
    auto writeMatrixBlock = [&] {
        matrixBids.push_back(db.WriteBlock(matrix, false));
        matrixSizes.push_back(static_cast<std::uint32_t>(matrix.size()));
        matrix.clear();
    };
    std::vector<std::uint64_t> rowIndex;  // row id in the high half, row number in the low half: sorts by id
    rowIndex.reserve(rowCount);
    std::vector<Property> row;
    std::string cells;
    for (std::size_t r = 0; r < rowCount; ++r) {
        row.clear();
        // The callback fills the row's properties and returns its row id.
        const std::uint32_t rowId = rows(r, row);
        cells.assign(rowSize, '\0');
        Put32(cells, 0, rowId);
        Put32(cells, 4, 1);
        // `at` is where the existence bitmap starts, which is rgib[2]. The value 0xC0 sets bits 0
        // and 1, those of the row id and row version.
        cells[at] = static_cast<char>(0xC0);  // row id and version exist
        for (const auto& p : row) {
            const std::uint32_t tag = Tag(p);
            // Columns after the first two are sorted by tag, so a binary search finds the column.
            // A property whose full tag, type included, is not a column is dropped.
            auto it = std::lower_bound(cols.begin() + 2, cols.end(), tag,
                                       [](const Col& c, std::uint32_t t) { return c.tag < t; });
            if (it == cols.end() || it->tag != tag)
                continue;
            const std::size_t fixed = FixedSize(static_cast<std::uint16_t>(tag));
            if (fixed)
                cells.replace(it->ib, fixed, FixedBytes(p, fixed));
            else
                Put32(cells, it->ib, StoreVariable(EncodeVariable(p), heap, db, subs));
            // Bits are numbered from the high bit of each byte. Bit 3, for example, sets mask 0x10
            // in byte 0 of the bitmap.
            cells[at + it->bit / 8] = static_cast<char>(cells[at + it->bit / 8] | (0x80 >> (it->bit % 8)));
        }
        rowIndex.push_back((std::uint64_t{rowId} << 32) | static_cast<std::uint32_t>(r));
        // Before a row that would go past perBlock rows, the current block is padded to 8176 bytes
        // and written out. The last block is written unpadded.
        if (!inHeap && matrix.size() + rowSize > perBlock * rowSize) {
            matrix.resize(kMaxBlockData, '\0');
            writeMatrixBlock();
        }
        matrix += cells;
    }
    if (!inHeap && !matrix.empty())
        writeMatrixBlock();
    // Sorting the packed values orders the index by row id, and rows with the same id keep their
    // row order.
    std::sort(rowIndex.begin(), rowIndex.end());
    std::string records;
    records.reserve(rowIndex.size() * 8);
    for (const std::uint64_t e : rowIndex) {
        Append32(records, static_cast<std::uint32_t>(e >> 32));
        Append32(records, static_cast<std::uint32_t>(e));
    }
    // Frees the memory at once rather than when the function returns.
    std::vector<std::uint64_t>().swap(rowIndex);
    const std::uint32_t hidRowIndex = BuildBth(heap, 4, 4, std::string_view(records), {hidIndexHeader, hidIndexLeaf});
    std::string().swap(records);
    std::uint32_t hnidRows = 0;
    // An empty table has no row matrix and keeps hnidRows at 0.
    if (inHeap && !matrix.empty())
        hnidRows = heap.Allocate(matrix);
    else if (!matrixBids.empty())
        hnidRows = subs.Add(db.WriteDataTree(matrixBids, matrixSizes));
    // TCINFO layout: type, column count, the four rgib ends from offset 2, the row index at 10,
    // the rows at 14, and a zero hidIndex at 18. The column descriptors follow, sorted by tag.
    std::string info(kTcInfoHeader, '\0');
    Put8(info, 0, kClientTc);
    Put8(info, 1, static_cast<std::uint8_t>(cols.size()));
    for (int i = 0; i < 4; ++i) Put16(info, 2 + 2 * i, rgib[i]);
    Put32(info, 10, hidRowIndex);
    Put32(info, 14, hnidRows);
    Put32(info, 18, 0);
    std::vector<Col> sorted = cols;
    std::sort(sorted.begin(), sorted.end(), [](const Col& a, const Col& b) { return a.tag < b.tag; });
    for (const auto& c : sorted) {
        Append32(info, c.tag);
        Append16(info, c.ib);
        info.push_back(static_cast<char>(c.cb));
        info.push_back(static_cast<char>(c.bit));
    }
    // `info` has exactly the size allocated for hidInfo, which Overwrite requires.
    heap.Overwrite(hidInfo, info);
    heap.SetUserRoot(hidInfo);
    // The result is empty because the sink has taken every block.
    heap.Finish();
    // When the heap is full, every block already written for the heap and for the subnodes is
    // freed and the subnode list is emptied before returning 0.
    if (heap.Full()) {
        // Some value has no place: rather no table than one that points nowhere.
        for (const std::uint64_t bid : heapBids) db.FreeData(bid);
        for (const auto& e : subs.Entries()) db.FreeData(e.bidData);
        subs.Entries().clear();
        return 0;
    }
    return db.WriteDataTree(heapBids, heapSizes);
}

// Checks TCINFO and each column against the row layout, then hands each row's present cells to
// `sink`. Rows are visited in matrix order; the index only supplies their count.
bool ReadTc(const BlockSource& db, std::uint64_t bidData, const std::vector<SubnodeEntry>& subs, TcInfo& out,
            const RowSink& sink, std::string& error)
{
    HeapReader heap;
    if (!LoadHeap(db, bidData, heap, kClientTc, error))
        return false;
    std::string_view infoView;
    if (!heap.Get(heap.UserRoot(), infoView) || infoView.size() < kTcInfoHeader || Get8(infoView, 0) != kClientTc) {
        error = "table header missing";
        return false;
    }
    // Later Get calls may drop the cached block that `infoView` points into.
    const std::string info(infoView);  // later reads may move the heap's blocks
    const std::size_t nCols = Get8(info, 1);
    if (info.size() < kTcInfoHeader + nCols * kTcColDesc) {
        error = "table column list cut short";
        return false;
    }
    // rgib[3] is the row size and rgib[2] is where the existence bitmap starts.
    const std::size_t rowSize = Get16(info, 8);
    const std::size_t cebStart = Get16(info, 6);
    if (rowSize < 4) {
        error = "table rows too short for their row id";
        return false;
    }
    struct Col {
        std::uint32_t tag;
        std::uint16_t ib;
        std::uint8_t cb;
        std::uint8_t bit;
    };
    std::vector<Col> cols;
    out.columnTags.clear();
    for (std::size_t i = 0; i < nCols; ++i) {
        const std::size_t at = kTcInfoHeader + i * kTcColDesc;
        Col c{Get32(info, at), Get16(info, at + 4), Get8(info, at + 6), Get8(info, at + 7)};
        // A cell is read as its type says (a fixed size, or a 4-byte HNID): the column must give it that room.
        const std::size_t fixed = FixedSize(static_cast<std::uint16_t>(c.tag));
        if (c.cb < (fixed ? fixed : 4)) {
            error = "table column too small for its type";
            return false;
        }
        // A cell must end before the bitmap, and its existence bit must lie inside the row.
        if (c.ib + c.cb > cebStart || cebStart + c.bit / 8 >= rowSize) {
            error = "table column outside its row";
            return false;
        }
        cols.push_back(c);
        out.columnTags.push_back(c.tag);
    }
    std::uint8_t cbKey = 0, cbEnt = 0;
    std::vector<std::string> index;
    if (!ReadBth(heap, Get32(info, 10), cbKey, cbEnt, index, error))
        return false;
    if (!index.empty() && (cbKey != 4 || cbEnt != 4)) {
        error = "table row index with a bad record size";
        return false;
    }
    out.rowCount = index.size();
    const std::uint32_t hnidRows = Get32(info, 14);
    // The row matrix: in the heap, or a subnode whose blocks are read one at a time.
    std::string inHeapRows;
    std::vector<std::uint64_t> matrixBids;
    std::vector<std::uint32_t> matrixSizes;
    if (hnidRows != 0) {
        if ((hnidRows & 0x1F) == kNidTypeHid) {
            std::string_view v;
            if (!heap.Get(hnidRows, v)) {
                error = "table rows missing";
                return false;
            }
            inHeapRows.assign(v);
            matrixSizes.push_back(static_cast<std::uint32_t>(inHeapRows.size()));
        } else {
            const SubnodeEntry* e = nullptr;
            for (const auto& s : subs)
                if (s.nid == hnidRows)
                    e = &s;
            // When several subnodes share the NID, the last one in the list is used.
            if (!e || !db.ReadDataLeaves(e->bidData, matrixBids, matrixSizes)) {
                error = "table rows missing";
                return false;
            }
        }
    }
    std::size_t available = 0;
    // Only whole rows count in each block, so the padding at the end of a full block adds nothing.
    // An 8176-byte block of 22-byte rows counts 371.
    for (const auto size : matrixSizes) available += rowSize ? size / rowSize : 0;
    if (rowSize == 0 || available < index.size()) {
        error = "table has fewer rows than its index";
        return false;
    }
    std::vector<Property> row;
    std::string current;
    std::size_t block = 0, inBlock = 0;
    bool loaded = false;
    for (std::size_t r = 0; r < index.size(); ++r) {
        // Moves to the next block once the next row would not fit in the current block, which
        // skips the padding.
        while (block < matrixSizes.size() && (inBlock + 1) * rowSize > matrixSizes[block]) {
            ++block;
            inBlock = 0;
            loaded = false;
        }
        if (!loaded) {
            // A matrix in the heap is a single block, taken from the copy made above.
            if (matrixBids.empty())
                current = inHeapRows;
            else if (!db.ReadBlock(matrixBids[block], current) || current.size() != matrixSizes[block]) {
                error = "table rows unreadable";
                return false;
            }
            loaded = true;
        }
        const std::string_view cells = std::string_view(current).substr(inBlock * rowSize, rowSize);
        ++inBlock;
        row.clear();
        const std::uint32_t rowId = Get32(cells, 0);
        for (const auto& c : cols) {
            if (c.tag == kTagLtpRowId || c.tag == kTagLtpRowVer)
                continue;
            // A cell whose existence bit is clear is left out of the row.
            if (!(Get8(cells, cebStart + c.bit / 8) & (0x80 >> (c.bit % 8))))
                continue;
            Property p;
            // The tag's high 16 bits are the property id and its low 16 bits the type.
            p.id = static_cast<std::uint16_t>(c.tag >> 16);
            const auto type = static_cast<std::uint16_t>(c.tag);
            p.type = static_cast<PropType>(type);
            const std::size_t fixed = FixedSize(type);
            if (fixed) {
                p.value = DecodeFixed(type, cells.substr(c.ib, fixed));
            } else {
                std::string bytes;
                if (!LoadVariable(db, heap, subs, Get32(cells, c.ib), bytes)) {
                    error = "table cell value missing";
                    return false;
                }
                // For types other than text and multi-value text, DecodeVariable returns the
                // stored bytes as they are.
                p.value = DecodeVariable(type, bytes);
            }
            row.push_back(std::move(p));
        }
        // Without a sink, only columnTags and rowCount are filled, but every row is still read and
        // checked.
        if (sink)
            sink(rowId, row);
    }
    return true;
}

}  // namespace vt::pst
