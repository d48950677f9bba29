// VerifyPstFile: re-reads a store and checks header, B-tree pages, blocks, allocation maps, and every
// property and table context against the node tree.
#include "pst_file.h"

#include "os/binary_file.h"
#include "pst_blocks.h"
#include "pst_bytes.h"
#include "pst_heap.h"
#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_node_db.h"
#include "pst_tags.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <cstdio>

namespace vt::pst {

using namespace layout;

namespace {

// Problem drops any report past this many, but the checks themselves keep running.
constexpr std::size_t kMaxProblems = 50;
constexpr std::uint32_t kFirstHid = 0x20;   // block 0, allocation 1
constexpr std::uint32_t kTcInfoHid = 0x40;  // block 0, allocation 2

// Checks one file in stages, using state that builds up from stage to stage. WalkTree collects the
// B-tree leaf entries into m_blocks and m_nodes. Use marks the bytes each structure takes in
// m_used, at one bool per 64 bytes. CheckMaps compares m_used with the allocation-map bits, so
// every Use call has to come before it. Reach counts references per block in m_refs. m_db opens
// the store only once the raw layout has passed. A Verifier is meant for one Run call.
class Verifier {
public:
    explicit Verifier(const std::wstring& path) : m_path(path) {}

    // Unreadable files and bad headers end the run at once. After that, a stage with problems
    // keeps the later stages from running on partial data.
    std::vector<std::string> Run()
    {
        if (!m_file.OpenRead(m_path))
            return {"cannot open the file"};
        std::string hdr(kHeaderSize, '\0');
        if (m_file.ReadAt(0, hdr.data(), hdr.size()) != hdr.size())
            return {"the file is shorter than a PST header"};
        std::string err;
        if (!ParseHeader(hdr, m_hdr, err))
            return {err};
        m_size = m_file.GetLength();
        // A mismatch is only recorded, and the checks go on using the real file length.
        if (m_hdr.fileEof != m_size)
            Problem("header file size " + std::to_string(m_hdr.fileEof) + " but the file has " + std::to_string(m_size));
        if (m_size < kFirstAMap + kAMapCoverage || (m_size - kFirstAMap) % kAMapCoverage != 0)
            Problem("the file does not end at an allocation-map boundary");
        if (m_hdr.amapValid != kAMapValid2)
            Problem("the header marks the allocation maps invalid");
        // This return replaces any problems recorded so far with this single message.
        if (m_hdr.cryptMethod != kCryptNone)
            return {"encoded files are not checked"};
        // Counts the whole allocation-map intervals. A file of kFirstAMap + 3 × kAMapCoverage
        // bytes gives 3, and a partial tail is dropped.
        m_intervals = m_size > kFirstAMap ? (m_size - kFirstAMap) / kAMapCoverage : 0;
        // Each map page has kPageData × 8 bits, each bit covering 64 bytes, so m_used holds one
        // entry per bit.
        m_used.assign(m_intervals * kPageData * 8, false);
        // The map pages are reserved first, so any block or B-tree page that lands on them is
        // reported as an overlap.
        for (std::uint64_t k = 0; k < m_intervals; ++k) Use(kFirstAMap + k * kAMapCoverage, ReservedMapBytes(k), "maps");

        // Each tree is walked from its root over the full key range. A parent level of -1 lets the
        // root have any level.
        WalkTree(m_hdr.bbt, kPtypeBBT, -1, 0, ~std::uint64_t{0});
        WalkTree(m_hdr.nbt, kPtypeNBT, -1, 0, ~std::uint64_t{0});
        // Stops here, because m_blocks and m_nodes may be incomplete after a bad tree.
        if (!m_problems.empty())
            return m_problems;
        // CheckBlocks marks every block's bytes, and CheckMaps needs those marks.
        CheckBlocks();
        CheckMaps();
        if (!m_problems.empty())
            return m_problems;
        CheckNodes();
        return m_problems;
    }

private:
    void Problem(std::string p)
    {
        if (m_problems.size() < kMaxProblems)
            m_problems.push_back(std::move(p));
    }

    static std::string Hex(std::uint64_t v)
    {
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
        return buf;
    }

    // Marks the 64-byte slots that cover [ib, ib + size). A range outside the mapped file is
    // reported and not marked. For ib = kFirstAMap + 64 and size 100, first is 1 and last is (64 +
    // 100 + 63) / 64 = 3, so slots 1 and 2 are marked.
    void Use(std::uint64_t ib, std::uint64_t size, const char* what)
    {
        if (ib < kFirstAMap || ib + size > m_size) {
            Problem(std::string(what) + " at " + Hex(ib) + " lies outside the mapped file");
            return;
        }
        const std::uint64_t k = (ib - kFirstAMap) / kAMapCoverage;
        // A range that crosses a map boundary is reported but still marked.
        if ((ib + size - 1 - kFirstAMap) / kAMapCoverage != k)
            Problem(std::string(what) + " at " + Hex(ib) + " crosses an allocation-map boundary");
        const std::uint64_t first = (ib - kFirstAMap) / 64, last = (ib - kFirstAMap + size + 63) / 64;
        for (std::uint64_t s = first; s < last && s < m_used.size(); ++s) {
            if (m_used[s]) {
                // Stops at the first slot already in use, leaving the slots before it marked.
                Problem(std::string(what) + " at " + Hex(ib) + " overlaps other data");
                return;
            }
            m_used[s] = true;
        }
    }

    // Walks the tree recursively. Every key on a page must lie in [low, high), the range the
    // parent entry gives to that child.
    void WalkTree(const Bref& ref, std::uint8_t ptype, int parentLevel, std::uint64_t low, std::uint64_t high)
    {
        const char* name = ptype == kPtypeBBT ? "block B-tree" : "node B-tree";
        // A page must start on a page boundary and end inside the file.
        if (ref.ib % kPageSize != 0 || ref.ib + kPageSize > m_size) {
            Problem(std::string(name) + " page reference " + Hex(ref.ib) + " is invalid");
            return;
        }
        std::string p(kPageSize, '\0');
        m_file.ReadAt(ref.ib, p.data(), p.size());
        std::string err;
        // The page must pass CheckPage, and its stored BID must equal the BID in the reference. If
        // CheckPage leaves no message, the report is a BID mismatch.
        if (!CheckPage(p, ptype, ref.ib, err) || Get64(p, kPageBid) != ref.bid) {
            Problem(std::string(name) + " page at " + Hex(ref.ib) + ": " + (err.empty() ? "BID mismatch" : err));
            return;
        }
        // A page is marked only after it passes validation, so a page reached twice shows up as an
        // overlap.
        Use(ref.ib, kPageSize, name);
        const unsigned cEnt = Get8(p, kBtCEnt), cEntMax = Get8(p, kBtCEntMax), cbEnt = Get8(p, kBtCbEnt);
        const int level = Get8(p, kBtCLevel);
        // Branch pages use the branch entry size. Leaf pages use the BBT or NBT entry size,
        // depending on the tree.
        const std::size_t expectSize = level > 0 ? kBtEntrySize : (ptype == kPtypeBBT ? kBbtEntrySize : kNbtEntrySize);
        // The entry size and maximum count must match the layout exactly, and a page with no
        // entries is rejected.
        if (cbEnt != expectSize || cEntMax != kBtEntries / expectSize || cEnt > cEntMax || cEnt == 0) {
            Problem(std::string(name) + " page at " + Hex(ref.ib) + " has bad entry counts");
            return;
        }
        // A child page must sit exactly one level below its parent.
        if (parentLevel >= 0 && level != parentLevel - 1) {
            Problem(std::string(name) + " page at " + Hex(ref.ib) + " has the wrong level");
            return;
        }
        std::uint64_t prev = 0;
        for (unsigned i = 0; i < cEnt; ++i) {
            const std::size_t at = i * cbEnt;
            const std::uint64_t key = Get64(p, at);
            // Keys must rise strictly and stay inside the range the parent allows.
            if ((i > 0 && key <= prev) || key < low || key >= high) {
                Problem(std::string(name) + " keys out of order in page " + Hex(ref.ib));
                return;
            }
            prev = key;
            if (level > 0) {
                // Each child's range ends at the next entry's key; the last child inherits the
                // parent's upper bound.
                const std::uint64_t next = i + 1 < cEnt ? Get64(p, at + cbEnt) : high;
                // This mismatch is reported, but the walk still goes on into the child.
                if (i == 0 && parentLevel >= 0 && key != low)
                    Problem(std::string(name) + " branch key differs from its child's first key");
                // A branch entry holds the key at offset 0 and the child reference at offsets 8
                // and 16.
                WalkTree({Get64(p, at + 8), Get64(p, at + 16)}, ptype, level, key, next);
            } else if (ptype == kPtypeBBT) {
                // A BBT leaf entry gives the BID, file offset, byte count and reference count, at
                // offsets 0, 8, 16 and 18.
                m_blocks.push_back({key, Get64(p, at + 8), Get16(p, at + 16), Get16(p, at + 18)});
            } else {
                // An NBT leaf entry gives the NID (cut to 32 bits), the data BID, the subnode BID
                // and the parent NID.
                m_nodes.push_back({static_cast<std::uint32_t>(key), Get64(p, at + 8), Get64(p, at + 16),
                                   Get32(p, at + 24)});
            }
        }
    }

    void CheckBlocks()
    {
        for (const auto& b : m_blocks) {
            // A block must be 64-byte aligned and no bigger than kMaxBlockData; a block that fails
            // is not read.
            if (b.ib % 64 != 0 || b.cb > kMaxBlockData) {
                Problem("block " + Hex(b.bid) + " is misplaced or too big");
                continue;
            }
            // A zero reference count is reported, but the block is still checked.
            if (b.cRef == 0)
                Problem("block " + Hex(b.bid) + " has no references");
            Use(b.ib, BlockDiskSize(b.cb), "block");
            std::string raw(BlockDiskSize(b.cb), '\0');
            std::string err;
            // The bounds are tested before reading, so a block past the end of the file is
            // reported as unreadable.
            if (b.ib + raw.size() > m_size || m_file.ReadAt(b.ib, raw.data(), raw.size()) != raw.size() ||
                !CheckBlock(raw, b.bid, b.ib, b.cb, err))
                Problem("block " + Hex(b.bid) + ": " + (err.empty() ? "unreadable" : err));
        }
    }

    void CheckMaps()
    {
        std::uint64_t freeBytes = 0;
        for (std::uint64_t k = 0; k < m_intervals; ++k) {
            const std::uint64_t start = kFirstAMap + k * kAMapCoverage;
            std::string p(kPageSize, '\0');
            m_file.ReadAt(start, p.data(), p.size());
            std::string err;
            if (!CheckPage(p, kPtypeAMap, start, err)) {
                Problem("allocation map at " + Hex(start) + ": " + err);
                continue;
            }
            // Bits are read most significant first. For i = 10, the bit is mask 0x20 of byte 1,
            // and it covers start + 640.
            for (std::size_t i = 0; i < kPageData * 8; ++i) {
                const bool mapped = Get8(p, i / 8) & (0x80 >> (i % 8));
                const bool used = m_used[k * kPageData * 8 + i];
                // Free space is counted from m_used, not from the map bits. After a mismatch, the
                // break leaves the rest of that interval uncounted.
                if (!used)
                    freeBytes += 64;
                if (mapped != used) {
                    Problem("allocation map at " + Hex(start) + " disagrees with the data at " +
                            Hex(start + 64 * i) + (used ? " (in use, marked free)" : " (free, marked in use)"));
                    break;
                }
            }
            // Any page map, free map or free page map follows the allocation map in that order,
            // and each checkAt call moves `at` on by one page.
            std::uint64_t at = start + kPageSize;
            auto checkAt = [&](std::uint8_t type, const char* what) {
                std::string q(kPageSize, '\0');
                m_file.ReadAt(at, q.data(), q.size());
                std::string e;
                if (!CheckPage(q, type, at, e))
                    Problem(std::string(what) + " at " + Hex(at) + ": " + e);
                at += kPageSize;
            };
            if (k % kAMapsPerPMap == 0)
                checkAt(kPtypePMap, "page map");
            if (k >= kFMapFirstAMap && (k - kFMapFirstAMap) % kAMapsPerFMap == 0)
                checkAt(kPtypeFMap, "free map");
            if (k >= kFPMapFirstAMap && (k - kFPMapFirstAMap) % kAMapsPerFPMap == 0)
                checkAt(kPtypeFPMap, "free page map");
        }
        // amapLast must be the offset of the final interval's map.
        if (m_intervals > 0 && m_hdr.amapLast != kFirstAMap + (m_intervals - 1) * kAMapCoverage)
            Problem("the header's last allocation map offset is wrong");
        if (m_hdr.amapFree != freeBytes)
            Problem("the header's free space (" + std::to_string(m_hdr.amapFree) + ") differs from the maps (" +
                    std::to_string(freeBytes) + ")");
    }

    // ---- reachability and contexts ----
    void Reach(std::uint64_t bid, bool subnodeTree, int depth)
    {
        if (bid == 0)
            return;
        const std::uint64_t key = bid & ~std::uint64_t{1};
        if (++m_refs[key] > 1) {
            Problem("block " + Hex(bid) + " is used twice");
            return;
        }
        if (depth > 8 || !(bid & kBidInternal))
            return;
        std::string b;
        if (!m_db.ReadBlock(bid, b) || b.size() < 8) {
            Problem("internal block " + Hex(bid) + " is unreadable");
            return;
        }
        // The entry count sits at offset 2 of the block, and the type byte at offset 0.
        const unsigned n = Get16(b, 2);
        if (subnodeTree) {
            if (Get8(b, 0) != kBtypeSub) {
                Problem("subnode block " + Hex(bid) + " has the wrong type");
                return;
            }
            // A level byte of 0 at offset 1 marks a leaf subnode block.
            const bool leaf = Get8(b, 1) == 0;
            const std::size_t es = leaf ? kSlEntrySize : kSiEntrySize;
            std::uint64_t prev = 0;
            // The loop stops at the entry count or at the end of the block, whichever comes first.
            for (unsigned i = 0; i < n && 8 + (i + 1) * es <= b.size(); ++i) {
                const std::uint64_t nid = Get64(b, 8 + i * es);
                if (i > 0 && nid <= prev)
                    Problem("subnode block " + Hex(bid) + " is out of order");
                prev = nid;
                if (leaf) {
                    // A leaf entry holds its NID, then a data BID at +8 that is followed as a data
                    // tree, then a subnode BID at +16.
                    Reach(Get64(b, 8 + i * es + 8), false, depth + 1);
                    Reach(Get64(b, 8 + i * es + 16), true, depth + 1);
                } else {
                    Reach(Get64(b, 8 + i * es + 8), true, depth + 1);
                }
            }
        } else {
            if (Get8(b, 0) != kBtypeData) {
                Problem("data tree block " + Hex(bid) + " has the wrong type");
                return;
            }
            // The child BIDs of a data tree block are 8 bytes each, starting after kXBlockHeader.
            for (unsigned i = 0; i < n && kXBlockHeader + (i + 1) * 8 <= b.size(); ++i)
                Reach(Get64(b, kXBlockHeader + 8 * i), false, depth + 1);
        }
    }

    // Subnodes are read before the property context, because ReadPc takes them as input. It
    // returns false after reporting, so callers skip the checks that depend on it.
    bool Pc(const std::string& what, std::uint64_t bidData, std::uint64_t bidSub, std::vector<Property>& props,
            std::vector<SubnodeEntry>& subs)
    {
        std::string err;
        subs.clear();
        if (!m_db.ReadSubnodes(bidSub, subs)) {
            Problem(what + ": subnodes unreadable");
            return false;
        }
        if (!ReadPc(m_db, bidData, subs, props, err)) {
            Problem(what + ": " + err);
            return false;
        }
        CheckHeapLayout(what, bidData, subs, false);
        return true;
    }

    /// The layout readers rely on beyond the format's rules, as in the stores mail programs write: the first
    /// allocation of every heap (HID 0x20) is a B-tree header; a property context's user root is that header, a
    /// table's user root is its TCINFO at HID 0x40, whose row index is the header at 0x20; and every block of a
    /// table's row matrix but the last is a full 8,176 bytes.
    void CheckHeapLayout(const std::string& what, std::uint64_t bidData, const std::vector<SubnodeEntry>& subs,
                         bool table)
    {
        std::vector<std::uint64_t> leaves;
        std::vector<std::uint32_t> sizes;
        std::string first;
        if (!m_db.ReadDataLeaves(bidData, leaves, sizes) || leaves.empty() || !m_db.ReadBlock(leaves[0], first) ||
            first.size() < kHnHdrSize)
            return;  // the readers report it
        // allocation `n` (from 1) of the first block, empty when there is none
        auto allocation = [&first](std::size_t n) -> std::string_view {
            // The first block's offset 0 gives the page map. The map holds the allocation count at
            // pm and the offsets from pm + 4. Allocation n spans offsets n-1 to n, so n = 1 reads
            // pm + 4 and pm + 6.
            const std::size_t pm = Get16(first, 0);
            if (pm + 4 > first.size() || n > Get16(first, pm) || pm + 4 + 2 * (n + 1) > first.size())
                return {};
            const std::size_t from = Get16(first, pm + 4 + 2 * (n - 1)), to = Get16(first, pm + 4 + 2 * n);
            // An allocation must lie before the page map and must not run backwards; otherwise the
            // view is empty.
            return from <= to && to <= pm ? std::string_view(first).substr(from, to - from) : std::string_view();
        };
        const std::string_view header = allocation(1);
        if (header.size() != kBthHeaderSize || Get8(header, 0) != kClientBth) {
            Problem(what + ": the heap's first allocation (HID " + Hex(kFirstHid) + ") is not a B-tree header");
            return;
        }
        // The heap header keeps the user root HID at offset 4.
        const std::uint32_t userRoot = Get32(first, 4);
        if (userRoot != (table ? kTcInfoHid : kFirstHid)) {
            Problem(what + ": the heap's user root is HID " + Hex(userRoot) + ", not " +
                    Hex(table ? kTcInfoHid : kFirstHid));
            return;
        }
        if (!table)
            return;
        const std::string_view info = allocation(2);
        if (info.size() < kTcInfoHeader)
            return;  // the readers report it
        // TCINFO holds the row-index HID at offset 10 and the row-matrix HNID at offset 14.
        if (Get32(info, 10) != kFirstHid) {
            Problem(what + ": the table's row index is HID " + Hex(Get32(info, 10)) + ", not " + Hex(kFirstHid));
            return;
        }
        const std::uint32_t hnidRows = Get32(info, 14);
        // The low 5 bits give the NID type. A HID type means the row matrix lives in the heap, so
        // there are no blocks to check.
        if (hnidRows == 0 || (hnidRows & 0x1F) == kNidTypeHid)
            return;  // no rows, or the rows are in the heap
        for (const auto& sn : subs) {
            if (sn.nid != hnidRows)
                continue;
            std::vector<std::uint64_t> rowLeaves;
            std::vector<std::uint32_t> rowSizes;
            if (!m_db.ReadDataLeaves(sn.bidData, rowLeaves, rowSizes))
                return;
            // Every row-matrix block but the last must be full.
            for (std::size_t i = 0; i + 1 < rowSizes.size(); ++i)
                if (rowSizes[i] != kMaxBlockData) {
                    Problem(what + ": row matrix block " + std::to_string(i) + " of " +
                            std::to_string(rowSizes.size()) + " holds " + std::to_string(rowSizes[i]) +
                            " bytes, not " + std::to_string(kMaxBlockData));
                    return;
                }
        }
    }

    // Records each row's ID in table order. It copies rows only when `rows` is given.
    bool Tc(const std::string& what, std::uint64_t bidData, std::uint64_t bidSub, std::vector<std::uint32_t>& rowIds,
            std::vector<std::vector<Property>>* rows = nullptr)
    {
        std::string err;
        std::vector<SubnodeEntry> subs;
        if (!m_db.ReadSubnodes(bidSub, subs)) {
            Problem(what + ": subnodes unreadable");
            return false;
        }
        TcInfo info;
        rowIds.clear();
        if (!ReadTc(m_db, bidData, subs, info,
                    [&](std::uint32_t id, std::vector<Property>& row) {
                        rowIds.push_back(id);
                        if (rows)
                            rows->push_back(row);
                    },
                    err)) {
            Problem(what + ": " + err);
            return false;
        }
        CheckHeapLayout(what, bidData, subs, true);
        return true;
    }

    static const Property* Find(const std::vector<Property>& props, std::uint16_t id)
    {
        for (const auto& p : props)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    static std::int64_t Int(const Property* p)
    {
        // Gives 0 for a missing property or a non-integer value.
        return p ? std::get_if<std::int64_t>(&p->value) ? *std::get_if<std::int64_t>(&p->value) : 0 : 0;
    }

    // `depth` limits how far embedded messages are followed, to 8 levels.
    void CheckMessage(const std::string& what, std::uint64_t bidData, std::uint64_t bidSub, int depth)
    {
        std::vector<Property> props;
        std::vector<SubnodeEntry> subs;
        if (!Pc(what, bidData, bidSub, props, subs))
            return;
        auto sub = [&](std::uint32_t nid) -> const SubnodeEntry* {
            for (const auto& s : subs)
                if (s.nid == nid)
                    return &s;
            return nullptr;
        };
        std::vector<std::uint32_t> ids;
        if (const SubnodeEntry* r = sub(kNidRecipientTable))
            Tc(what + " recipients", r->bidData, r->bidSub, ids);
        else
            Problem(what + ": no recipient table");
        const SubnodeEntry* a = sub(kNidAttachmentTable);
        // A missing flags property counts as not flagged.
        const bool hasAttach = Int(Find(props, tag::kMessageFlags)) & tag::kMessageFlagHasAttach;
        if (!a) {
            if (hasAttach)
                Problem(what + ": flagged with attachments but has no attachment table");
            return;
        }
        // Reuses `ids`; Tc clears it first, so the recipient row IDs are replaced by the
        // attachment row IDs.
        if (!Tc(what + " attachments", a->bidData, a->bidSub, ids))
            return;
        for (std::uint32_t id : ids) {
            const SubnodeEntry* e = sub(id);
            if (!e) {
                Problem(what + ": attachment " + Hex(id) + " missing");
                continue;
            }
            std::vector<Property> ap;
            std::vector<SubnodeEntry> asubs;
            if (!Pc(what + " attachment", e->bidData, e->bidSub, ap, asubs))
                continue;
            const Property* obj = Find(ap, tag::kAttachDataBin);
            // The value must be at least 8 bytes. Its first 4 bytes are matched against the
            // attachment's subnode NIDs, and the last match wins.
            if (obj && static_cast<std::uint16_t>(obj->type) == kTypeObject && depth < 8) {
                const auto* ref = std::get_if<std::string>(&obj->value);
                const SubnodeEntry* emb = nullptr;
                if (ref && ref->size() >= 8)
                    for (const auto& s : asubs)
                        if (s.nid == Get32(*ref, 0))
                            emb = &s;
                if (!emb)
                    Problem(what + ": embedded message missing");
                else
                    CheckMessage(what + " (embedded)", emb->bidData, emb->bidSub, depth + 1);
            }
        }
    }

    void CheckNodes()
    {
        std::string err;
        // Opens the store through m_db, read-only judging by the false argument, after the raw
        // layout checks have passed.
        if (!m_db.Open(m_path, false, err)) {
            Problem("the store cannot be opened: " + err);
            return;
        }
        for (const auto& n : m_nodes) {
            Reach(n.bidData, false, 0);
            Reach(n.bidSub, true, 0);
        }
        // Every BBT block must be reached from some node, and every reached BID must exist in the
        // BBT.
        for (const auto& b : m_blocks)
            if (!m_refs.count(b.bid & ~std::uint64_t{1}))
                Problem("block " + Hex(b.bid) + " belongs to no node");
        std::unordered_set<std::uint64_t> known;
        for (const auto& b : m_blocks) known.insert(b.bid & ~std::uint64_t{1});
        for (const auto& [bid, count] : m_refs)
            if (!known.count(bid))
                Problem("node data refers to the missing block " + Hex(bid));

        // If two NBT entries share a NID, the later one replaces the earlier in byNid.
        std::map<std::uint32_t, const NbtEntry*> byNid;
        std::map<std::uint32_t, std::vector<std::uint32_t>> childFolders, childMessages;
        for (const auto& n : m_nodes) {
            byNid[n.nid] = &n;
            // The root folder is left out, so it is never counted as anyone's subfolder.
            if (NidType(n.nid) == kNidTypeNormalFolder && n.nid != kNidRootFolder)
                childFolders[n.nidParent].push_back(n.nid);
            if (NidType(n.nid) == kNidTypeNormalMessage)
                childMessages[n.nidParent].push_back(n.nid);
        }
        for (std::uint32_t nid : {kNidMessageStore, kNidNameToIdMap, kNidRootFolder, kNidHierarchyTableTemplate,
                                  kNidContentsTableTemplate, kNidAssocContentsTableTemplate,
                                  kNidAttachmentTable, kNidRecipientTable, kNidSearchManagementQueue})
            if (!byNid.count(nid))
                Problem("required node " + Hex(nid) + " is missing");
        for (const auto& n : m_nodes) {
            const std::string what = "node " + Hex(n.nid);
            std::vector<Property> props;
            std::vector<SubnodeEntry> subs;
            std::vector<std::uint32_t> ids;
            switch (NidType(n.nid)) {
            case kNidTypeNormalFolder: {
                if (!Pc(what, n.bidData, n.bidSub, props, subs))
                    break;
                const std::uint32_t index = NidIndex(n.nid);
                // A folder's three tables use the folder's NID index with their own NID types.
                auto table = [&](std::uint32_t type) { auto it = byNid.find(MakeNid(type, index)); return it == byNid.end() ? nullptr : it->second; };
                const NbtEntry* h = table(kNidTypeHierarchyTable);
                const NbtEntry* c = table(kNidTypeContentsTable);
                if (!h || !c || !table(kNidTypeAssocContentsTable)) {
                    Problem(what + ": folder tables missing");
                    break;
                }
                if (n.nid != kNidRootFolder && !byNid.count(n.nidParent))
                    Problem(what + ": parent folder missing");
                // Takes copies and compares them sorted, so order doesn't matter but repeated IDs
                // do.
                auto sameSet = [](std::vector<std::uint32_t> a, std::vector<std::uint32_t> b) {
                    std::sort(a.begin(), a.end());
                    std::sort(b.begin(), b.end());
                    return a == b;
                };
                if (Tc(what + " hierarchy", h->bidData, h->bidSub, ids) && !sameSet(ids, childFolders[n.nid]))
                    Problem(what + ": hierarchy table rows (" + std::to_string(ids.size()) +
                            ") do not match the sub-folders (" + std::to_string(childFolders[n.nid].size()) + ")");
                // 0x360A is the same value as tag::kSubfolders.
                if (static_cast<bool>(Int(Find(props, 0x360A))) != !childFolders[n.nid].empty())
                    Problem(what + ": PR_SUBFOLDERS is wrong");
                std::vector<std::vector<Property>> rows;
                if (Tc(what + " contents", c->bidData, c->bidSub, ids, &rows)) {
                    if (!sameSet(ids, childMessages[n.nid]))
                        Problem(what + ": contents table rows (" + std::to_string(ids.size()) +
                                ") do not match the messages (" + std::to_string(childMessages[n.nid].size()) + ")");
                    if (static_cast<std::size_t>(Int(Find(props, 0x3602))) != ids.size())
                        Problem(what + ": PR_CONTENT_COUNT is wrong");
                    std::size_t unread = 0;
                    for (const auto& r : rows)
                        if (!(Int(Find(r, tag::kMessageFlags)) & tag::kMessageFlagRead))
                            ++unread;
                    if (static_cast<std::size_t>(Int(Find(props, 0x3603))) != unread)
                        Problem(what + ": PR_CONTENT_UNREAD is wrong");
                }
                break;
            }
            case kNidTypeNormalMessage:
                if (!byNid.count(n.nidParent) || NidType(n.nidParent) != kNidTypeNormalFolder)
                    Problem(what + ": message outside a folder");
                CheckMessage(what, n.bidData, n.bidSub, 0);
                break;
            case kNidTypeHierarchyTable:
            case kNidTypeContentsTable:
            case kNidTypeAssocContentsTable:
            case kNidTypeSearchContentsTable:
            case kNidTypeAttachmentTable:
            case kNidTypeRecipientTable:
                // Only the hierarchy-to-associated type range is tested against a folder. The
                // template index is exempt.
                if (NidType(n.nid) >= kNidTypeHierarchyTable && NidType(n.nid) <= kNidTypeAssocContentsTable &&
                    NidIndex(n.nid) != NidIndex(kNidHierarchyTableTemplate) &&
                    !byNid.count(MakeNid(kNidTypeNormalFolder, NidIndex(n.nid))))
                    Problem(what + ": table without its folder");
                Tc(what, n.bidData, n.bidSub, ids);
                break;
            case kNidTypeInternal:
                // Internal nodes with data are read as property contexts, except for the four
                // search queues and lists named here.
                if (n.bidData != 0 && n.nid != kNidSearchManagementQueue && n.nid != kNidSearchActivityList &&
                    n.nid != kNidSearchGathererQueue && n.nid != kNidSearchGathererFolderQueue)
                    Pc(what, n.bidData, n.bidSub, props, subs);
                break;
            default:
                break;
            }
        }
    }

    std::wstring m_path;
    CBinaryFile m_file;
    HeaderInfo m_hdr;
    std::uint64_t m_size = 0;
    std::uint64_t m_intervals = 0;
    // One entry per 64-byte slot after kFirstAMap: true once a map, B-tree page or block claims
    // it.
    std::vector<bool> m_used;
    std::vector<BbtEntry> m_blocks;
    std::vector<NbtEntry> m_nodes;
    // Keyed by BID with bit 0 cleared; counts how many times Reach arrived at each block.
    std::unordered_map<std::uint64_t, int> m_refs;
    NodeDatabase m_db;
    std::vector<std::string> m_problems;
};

}  // namespace

// Uses a fresh Verifier for each call and returns its problem list, which is empty when nothing
// was found.
std::vector<std::string> VerifyPstFile(const std::wstring& path)
{
    return Verifier(path).Run();
}

}  // namespace vt::pst
