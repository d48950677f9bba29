// The node database: allocation, B-trees, data trees, subnode trees and the commit.
#include "pst_node_db.h"

#include "pst_bytes.h"
#include "pst_crc.h"
#include "pst_layout.h"
#include "pst_staged_blocks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <ctime>
#include <utility>

namespace vt::pst {

using namespace layout;

namespace {

constexpr std::size_t kWriteBuffer = 1 << 20;
constexpr std::uint64_t kCheckWindow = 4u << 20;
constexpr std::uint64_t kReserveStep = 8u << 20;
// The blocks of this many bytes placed last stay readable from memory (a message deleted right after it was
// added, as the staging store does, reads its subnode blocks back).
constexpr std::size_t kRecentBytes = 4u << 20;
constexpr std::size_t kRecentPlacements = 16;
constexpr std::uint64_t kPageBidStep = 4;
// A removed node keeps its place until the next batch drop; no real subnode BID has every bit set.
constexpr std::uint64_t kRemovedNode = ~std::uint64_t{0};

bool IsRemoved(const NbtEntry& e) { return e.bidSub == kRemovedNode; }

auto NodeLess = [](const NbtEntry& e, std::uint32_t nid) { return e.nid < nid; };

std::uint64_t AlignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

/// What the system said about the last failed call, in this program's words.
std::string SystemReason(int err)
{
    switch (err) {
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the device is read-only";
    case ENOENT: return "no such folder or file";
    case EISDIR: return "a folder is at that path";
    case EFBIG: return "the file is too big for the device";
    case EIO: return "the device reported an input/output error";
    default: return std::strerror(err);
    }
}

}  // namespace

bool NodeDatabase::Create(const std::wstring& path, std::string& error)
{
    if (!m_file.CreateWrite(path)) {
        error = "cannot create the file: " + SystemReason(errno);
        return false;
    }
    m_hdr = HeaderInfo{};
    m_hdr.bidNextB = 4;
    m_hdr.bidNextP = 4;
    m_nextBid = 4;
    m_hdr.unique = static_cast<std::uint32_t>(std::time(nullptr));
    m_hdr.rgnid.fill(0x400);
    m_hdr.rgnid[kNidTypeSearchFolder] = 0x4000;
    m_hdr.rgnid[kNidTypeNormalMessage] = 0x10000;
    m_hdr.rgnid[kNidTypeAssocMessage] = 0x8000;
    m_hdr.rgbFM.fill(0xFF);
    m_hdr.rgbFP.fill(0xFF);
    m_eof = m_committedEof = kFirstAMap;
    ForgetLayout();
    // An empty header until the first commit: a reader sees no valid store before then.
    std::string blank(kFirstAMap, '\0');
    if (!m_file.WriteAt(0, blank.data(), blank.size())) {
        error = "cannot write the file: " + SystemReason(errno);
        return false;
    }
    return true;
}

bool NodeDatabase::Open(const std::wstring& path, bool writable, std::string& error)
{
    const bool ok = writable ? m_file.OpenReadWrite(path) : m_file.OpenRead(path);
    if (!ok) {
        error = "cannot open the file: " + SystemReason(errno);
        return false;
    }
    std::string hdr(kHeaderSize, '\0');
    if (m_file.ReadAt(0, hdr.data(), hdr.size()) != hdr.size()) {
        error = "not a PST file (too short)";
        return false;
    }
    if (!ParseHeader(hdr, m_hdr, error))
        return false;
    if (m_hdr.cryptMethod != kCryptNone) {
        error = "an encoded PST file (not written by this program)";
        return false;
    }
    const std::uint64_t length = m_file.GetLength();
    const std::uint64_t committed = m_hdr.fileEof;
    if (committed < kFirstAMap + kAMapCoverage || (committed - kFirstAMap) % kAMapCoverage != 0) {
        error = "the PST file size does not match its header";
        return false;
    }
    if (length < committed) {
        error = "the PST file is cut short (" + std::to_string(length) + " of " + std::to_string(committed) +
                " bytes); it is left as it is";
        return false;
    }
    m_nextBid = m_hdr.bidNextB;
    m_bbt.clear();
    m_nbt.clear();
    m_removedNodes = 0;
    // The first commit writes both B-trees whole and rebuilds the maps: the pages read are not kept.
    ForgetLayout();
    if (!LoadBTree(m_hdr.bbt, kPtypeBBT, 0, 0, error) || !LoadBTree(m_hdr.nbt, kPtypeNBT, 0, 0, error))
        return false;
    for (std::size_t i = 1; i < m_bbt.size(); ++i)
        if (m_bbt[i].bid <= m_bbt[i - 1].bid) {
            error = "the block B-tree is out of order";
            return false;
        }
    if (!CheckEveryBlock(committed, error))
        return false;
    // Bytes past the header's end are what a run added after its last checkpoint and never committed (it was
    // killed, or the system stopped): the committed store before them is sound, so they are cut off.
    m_cutBack = length > committed;
    if (m_cutBack && writable && (!m_file.SetLength(committed) || !m_file.Flush())) {
        error = "cannot cut the file back to its last checkpoint: " + SystemReason(errno);
        return false;
    }
    // New data goes after the committed state, which stays intact until the next commit.
    m_eof = m_committedEof = committed;
    return true;
}

bool NodeDatabase::CheckEveryBlock(std::uint64_t length, std::string& error) const
{
    // In file order, through a window of a few MiB: a store of gigabytes is read once, front to back.
    std::vector<const BbtEntry*> order;
    order.reserve(m_bbt.size());
    for (const auto& b : m_bbt) order.push_back(&b);
    std::sort(order.begin(), order.end(), [](const BbtEntry* a, const BbtEntry* b) { return a->ib < b->ib; });
    std::string window;
    std::uint64_t windowStart = 0;
    for (const BbtEntry* b : order) {
        const std::uint64_t size = BlockDiskSize(b->cb);
        if (b->cb > kMaxBlockData || b->ib < kFirstAMap || b->ib + size > length) {
            error = "the PST file is damaged: a block lies outside the file; it is left as it is";
            return false;
        }
        if (b->ib < windowStart || b->ib + size > windowStart + window.size()) {
            windowStart = b->ib;
            window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCheckWindow, length - b->ib)));
            if (m_file.ReadAt(windowStart, window.data(), window.size()) != window.size()) {
                error = "the PST file cannot be read";
                return false;
            }
        }
        std::string why;
        const std::string_view raw = std::string_view(window).substr(b->ib - windowStart, size);
        if (!CheckBlock(raw, b->bid, b->ib, b->cb, why)) {
            error = "the PST file is damaged (" + why + "); it is left as it is";
            return false;
        }
    }
    return true;
}

void NodeDatabase::ForgetLayout()
{
    m_bbtPages = BTreePages{};
    m_nbtPages = BTreePages{};
    m_amap.Forget();
    m_placedSince.clear();
}

void NodeDatabase::CloseFile()
{
    WaitForWrites();
    m_file.Close();
}

bool NodeDatabase::LoadBTree(const Bref& ref, std::uint8_t ptype, int depth, std::uint64_t lowKey, std::string& error)
{
    if (depth > 16 || ref.ib < kFirstAMap || ref.ib % kPageSize != 0) {
        error = "a B-tree page reference is invalid";
        return false;
    }
    std::string p(kPageSize, '\0');
    if (m_file.ReadAt(ref.ib, p.data(), p.size()) != p.size() || !CheckPage(p, ptype, ref.ib, error) ||
        Get64(p, kPageBid) != ref.bid) {
        if (error.empty() || Get64(p, kPageBid) != ref.bid)
            error = "a B-tree page is damaged";
        else
            error = "a B-tree page is damaged: " + error;
        return false;
    }
    const unsigned cEnt = Get8(p, kBtCEnt);
    const unsigned cbEnt = Get8(p, kBtCbEnt);
    const unsigned level = Get8(p, kBtCLevel);
    if (cEnt * cbEnt > kBtEntries || cbEnt == 0) {
        error = "a B-tree page has a bad entry count";
        return false;
    }
    std::uint64_t prev = 0;
    for (unsigned i = 0; i < cEnt; ++i) {
        const std::size_t at = i * cbEnt;
        const std::uint64_t key = Get64(p, at);
        if ((i > 0 && key <= prev) || key < lowKey) {
            error = "a B-tree page is out of order";
            return false;
        }
        prev = key;
        if (level > 0) {
            if (cbEnt != kBtEntrySize) {
                error = "a B-tree branch has a bad entry size";
                return false;
            }
            if (!LoadBTree({Get64(p, at + 8), Get64(p, at + 16)}, ptype, depth + 1, key, error))
                return false;
        } else if (ptype == kPtypeBBT) {
            if (cbEnt != kBbtEntrySize) {
                error = "a block B-tree leaf has a bad entry size";
                return false;
            }
            m_bbt.push_back({key, Get64(p, at + 8), Get16(p, at + 16), Get16(p, at + 18)});
        } else {
            if (cbEnt != kNbtEntrySize) {
                error = "a node B-tree leaf has a bad entry size";
                return false;
            }
            const NbtEntry e{static_cast<std::uint32_t>(key), Get64(p, at + 8), Get64(p, at + 16), Get32(p, at + 24)};
            if (IsRemoved(e) || (!m_nbt.empty() && e.nid <= m_nbt.back().nid)) {
                error = "the node B-tree is out of order";
                return false;
            }
            m_nbt.push_back(e);
        }
    }
    return true;
}

std::uint64_t NodeDatabase::Allocate(std::uint64_t size, std::uint64_t align)
{
    std::uint64_t pos = AlignUp(std::max(m_eof, kFirstAMap), align);
    for (;;) {
        const std::uint64_t k = (pos - kFirstAMap) / kAMapCoverage;
        const std::uint64_t start = kFirstAMap + k * kAMapCoverage;
        const std::uint64_t reserved = start + ReservedMapBytes(k);
        if (pos < reserved)
            pos = AlignUp(reserved, align);
        if (pos + size <= start + kAMapCoverage)
            break;
        pos = start + kAMapCoverage;
    }
    m_eof = pos + size;
    if (!WriteFailed() && m_eof + (m_spaceShort ? 0 : m_closeReserve) > m_reservedEnd)
        Reserve();
    return pos;
}

void NodeDatabase::Reserve()
{
    // The disk space for the next few MiB, and the room the next commit needs, is taken now, so that a full disk
    // shows here, before the message in hand is admitted, and neither the buffered writes into the reserved
    // space nor the commit can run out of it. Where the system cannot reserve, SecureWrites hands every
    // message's bytes over as the message is added instead.
#if defined(__linux__)
    if (m_reserveWorks) {
        const std::uint64_t from = std::max(m_reservedEnd, m_committedEof);
        const std::uint64_t need = m_eof + (m_spaceShort ? 0 : m_closeReserve);
        const std::uint64_t to = AlignUp(need, kReserveStep) + kReserveStep;
        const int fd = m_file.NativeHandle();
        if (::fallocate(fd, 0, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0) {
            m_reservedEnd = to;
            return;
        }
        int err = errno;
        // Near a full disk: only what is needed, so that every byte left is used.
        if ((err == ENOSPC || err == EDQUOT) && need > from) {
            if (::fallocate(fd, 0, static_cast<off_t>(from), static_cast<off_t>(need - from)) == 0) {
                m_reservedEnd = need;
                return;
            }
            err = errno;
        }
        if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
            // What is reserved still holds the store up to the message in hand and its commit.
            m_spaceShort = true;
            return;
        }
        if (err == EIO) {
            m_writeFailed = true;
            m_writeError = "cannot write the file: " + SystemReason(err);
            return;
        }
    }
#endif
    m_reserveWorks = false;
    m_reservedEnd = ~std::uint64_t{0};
}

void NodeDatabase::SetCloseReserve(std::uint64_t tableBytes)
{
    // B-tree leaves hold 20 block or 15 node entries; the levels above and the header come to little more.
    const std::uint64_t leaves = m_bbt.size() / 20 + m_nbt.size() / 15 + 2;
    m_closeReserve = tableBytes + (leaves + leaves / 16 + 8) * kPageSize + (128u << 10);
}

void NodeDatabase::RollBackTo(std::uint64_t placedEnd)
{
    if (placedEnd < m_eof) {
        m_eof = placedEnd;
        // Allocation only appends: every block placed since lies at or past `placedEnd`.
        m_bbt.erase(std::remove_if(m_bbt.begin(), m_bbt.end(),
                                   [&](const BbtEntry& e) {
                                       if (e.ib < placedEnd)
                                           return false;
                                       m_bbtPages.Touch(e.bid);
                                       return true;
                                   }),
                    m_bbt.end());
        while (!m_placedSince.empty() && m_placedSince.back().first >= placedEnd) m_placedSince.pop_back();
        if (!m_buf.empty()) {
            if (m_bufStart >= placedEnd)
                m_buf.clear();
            else if (m_bufStart + m_buf.size() > placedEnd)
                m_buf.resize(static_cast<std::size_t>(placedEnd - m_bufStart));
        }
    }
    m_dropped = false;
}

void NodeDatabase::TrimToCommitted()
{
    if (m_file.IsOpen() && !WriteFailed() && m_reserveWorks && m_reservedEnd > m_committedEof &&
        m_file.SetLength(m_committedEof))
        m_reservedEnd = m_committedEof;
}

bool NodeDatabase::SecureWrites()
{
    if (m_reserveWorks)
        return !WriteFailed() && !m_spaceShort;
    return WaitForWrites();
}

bool NodeDatabase::ReserveAhead(std::uint64_t bytes, std::string& error)
{
    if (WriteFailed()) {
        error = m_writeError;
        return false;
    }
#if defined(__linux__)
    if (!m_reserveWorks)
        return true;  // SecureWrites hands the bytes over as they are added
    const std::uint64_t from = std::max(m_reservedEnd, m_committedEof);
    const std::uint64_t to = AlignUp(m_eof + bytes + m_closeReserve, kPageSize);
    if (to <= from)
        return true;
    if (::fallocate(m_file.NativeHandle(), 0, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0) {
        m_reservedEnd = to;
        return true;
    }
    const int err = errno;
    if (err != ENOSPC && err != EDQUOT && err != EFBIG)
        return true;  // left to Reserve, as for any other write
    // What the system took of the range before it ran out is given back: nothing placed lies past `from`.
    m_file.SetLength(from);
    error = "cannot write the file: " + SystemReason(err);
    return false;
#else
    (void)bytes;
    (void)error;
    return true;
#endif
}

bool NodeDatabase::WriteFailed() const
{
    // A write the writing thread could not make fails the database as one made here would.
    if (!m_writeFailed && m_writer.Failed()) {
        m_writeFailed = true;
        m_writeError = "cannot write the file: " + SystemReason(m_writer.Errno());
    }
    return m_writeFailed;
}

const std::string& NodeDatabase::WriteError() const
{
    WriteFailed();
    return m_writeError;
}

bool NodeDatabase::FlushBuffer() const
{
    if (m_buf.empty())
        return !WriteFailed();
    if (m_spaceShort && m_bufStart + m_buf.size() > m_reservedEnd) {
        // Past the reserved space the disk has no room: those bytes (of the message in hand) are dropped, and
        // the message is taken back (RollBackTo) before anything commits.
        m_buf.resize(m_bufStart >= m_reservedEnd ? 0 : static_cast<std::size_t>(m_reservedEnd - m_bufStart));
        m_dropped = true;
    }
    if (!m_buf.empty() && !WriteFailed())
        m_writer.Write(m_bufStart, std::exchange(m_buf, m_writer.TakeBuffer()));
    m_buf.clear();
    return !WriteFailed();
}

bool NodeDatabase::WaitForWrites() const
{
    FlushBuffer();
    m_writer.Wait();
    return !WriteFailed();
}

std::string& NodeDatabase::BufferAt(std::uint64_t ib)
{
    const std::uint64_t end = m_bufStart + m_buf.size();
    if (m_buf.empty() || ib < end || ib - end > 4096 || m_buf.size() >= kWriteBuffer) {
        FlushBuffer();
        m_bufStart = ib;
    } else if (ib > end) {
        m_buf.append(ib - end, '\0');
    }
    return m_buf;
}

bool NodeDatabase::FlushWrites()
{
    return WaitForWrites();
}

bool NodeDatabase::WriteAt(std::uint64_t ib, std::string_view bytes)
{
    BufferAt(ib).append(bytes);
    return !WriteFailed();
}

std::uint64_t NodeDatabase::WriteBlock(std::string_view data, bool internal)
{
    const std::uint64_t bid = ReserveBid(internal);
    const std::uint64_t ib = Allocate(BlockDiskSize(data.size()), 64);
    AppendBlock(BufferAt(ib), data, bid, ib);  // straight into the write buffer, no block-sized copy
    InsertBlockEntry({bid, ib, static_cast<std::uint16_t>(data.size()), 1});
    m_placedSince.emplace_back(ib, BlockDiskSize(data.size()));
    return bid;
}

std::uint64_t NodeDatabase::ReserveBid(bool internal)
{
    return m_nextBid.fetch_add(4, std::memory_order_relaxed) | (internal ? kBidInternal : 0);
}

void NodeDatabase::InsertBlockEntry(const BbtEntry& e)
{
    m_bbtPages.Touch(e.bid);
    // Blocks staged on other threads may arrive after blocks with higher BIDs, but never by much.
    if (m_bbt.empty() || e.bid > m_bbt.back().bid) {
        m_bbt.push_back(e);
        return;
    }
    auto it = std::upper_bound(m_bbt.begin(), m_bbt.end(), e.bid,
                               [](std::uint64_t b, const BbtEntry& x) { return b < x.bid; });
    m_bbt.insert(it, e);
}

void NodeDatabase::PlaceStaged(StagedBlocks& staged)
{
    auto placed = std::make_shared<PlacedBlocks>();
    placed->chunks = staged.TakeChunks();
    std::size_t bytes = 0;
    for (const StagedBlocks::Block& b : staged.Blocks()) {
        if (!b.live)
            continue;
        const std::uint64_t size = BlockDiskSize(b.cb);
        const std::uint64_t ib = Allocate(size, 64);
        // The image is this database's now: its signature is set for its place where it lies.
        Put16(placed->chunks[b.chunk], b.at + static_cast<std::size_t>(size) - kBlockTrailer + 2, ComputeSig(ib, b.bid));
        InsertBlockEntry({b.bid, ib, b.cb, 1});
        m_placedSince.emplace_back(ib, size);
        placed->blocks.push_back({b.bid, ib, b.chunk, b.at, b.cb});
        bytes += static_cast<std::size_t>(size);
    }
    if (m_spaceShort) {
        // Past the reserved space the disk has no room: those blocks (of the message in hand) are not handed to
        // the writing thread, whose failed write would end the store, and the message is taken back (RollBackTo)
        // before anything commits, as FlushBuffer does with buffered bytes.
        const auto past = [&](const PlacedBlocks::Block& b) { return b.ib + BlockDiskSize(b.cb) > m_reservedEnd; };
        if (std::erase_if(placed->blocks, past) > 0) {
            m_dropped = true;
            bytes = 0;
            for (const PlacedBlocks::Block& b : placed->blocks) bytes += static_cast<std::size_t>(BlockDiskSize(b.cb));
        }
    }
    if (WriteFailed() || placed->blocks.empty())
        return;
    if (bytes <= kRecentBytes) {
        m_recent.push_back(placed);
        m_recentBytes += bytes;
        while (m_recent.size() > kRecentPlacements || m_recentBytes > kRecentBytes) {
            for (const PlacedBlocks::Block& b : m_recent.front()->blocks)
                m_recentBytes -= static_cast<std::size_t>(BlockDiskSize(b.cb));
            m_recent.pop_front();
        }
    }
    m_writer.Write(std::move(placed));
}

const BbtEntry* NodeDatabase::FindBlock(std::uint64_t bid) const
{
    bid &= ~std::uint64_t{1};
    auto it = std::lower_bound(m_bbt.begin(), m_bbt.end(), bid,
                               [](const BbtEntry& e, std::uint64_t b) { return e.bid < b; });
    if (it == m_bbt.end() || it->bid != bid || it->cRef == 0)
        return nullptr;
    return &*it;
}

bool NodeDatabase::ReadBlock(std::uint64_t bid, std::string& out) const
{
    const BbtEntry* e = FindBlock(bid);
    if (!e)
        return false;
    // A block placed a moment ago is read where it waits to be written.
    for (auto it = m_recent.rbegin(); it != m_recent.rend(); ++it) {
        const PlacedBlocks& p = **it;
        auto b = std::lower_bound(p.blocks.begin(), p.blocks.end(), e->bid,
                                  [](const PlacedBlocks::Block& x, std::uint64_t v) { return x.bid < v; });
        if (b != p.blocks.end() && b->bid == e->bid && b->ib == e->ib) {
            out.assign(p.chunks[b->chunk], b->at, b->cb);
            return true;
        }
    }
    if (!WaitForWrites())
        return false;
    std::string raw(BlockDiskSize(e->cb), '\0');
    if (m_file.ReadAt(e->ib, raw.data(), raw.size()) != raw.size())
        return false;
    std::string err;
    if (!CheckBlock(raw, e->bid, e->ib, e->cb, err))
        return false;
    raw.resize(e->cb);
    out = std::move(raw);
    return true;
}

bool NodeDatabase::BlockSize(std::uint64_t bid, std::uint32_t& size) const
{
    const BbtEntry* e = FindBlock(bid);
    if (!e)
        return false;
    size = e->cb;
    return true;
}

void NodeDatabase::ReleaseBlock(std::uint64_t bid)
{
    bid &= ~std::uint64_t{1};
    auto it = std::lower_bound(m_bbt.begin(), m_bbt.end(), bid,
                               [](const BbtEntry& e, std::uint64_t b) { return e.bid < b; });
    if (it != m_bbt.end() && it->bid == bid && it->cRef > 0) {
        m_bbtPages.Touch(bid);
        if (--it->cRef == 0)
            ++m_released;
    }
}

bool NodeDatabase::RetainBlock(std::uint64_t bid)
{
    bid &= ~std::uint64_t{1};
    auto it = std::lower_bound(m_bbt.begin(), m_bbt.end(), bid,
                               [](const BbtEntry& e, std::uint64_t b) { return e.bid < b; });
    if (it == m_bbt.end() || it->bid != bid || it->cRef == 0 || it->cRef == 0xFFFF)
        return false;
    ++it->cRef;
    m_bbtPages.Touch(bid);
    return true;
}

const NbtEntry* NodeDatabase::FindNode(std::uint32_t nid) const
{
    auto it = std::lower_bound(m_nbt.begin(), m_nbt.end(), nid, NodeLess);
    return it == m_nbt.end() || it->nid != nid || IsRemoved(*it) ? nullptr : &*it;
}

void NodeDatabase::SetNode(const NbtEntry& e)
{
    m_nbtPages.Touch(e.nid);
    if (m_nbt.empty() || e.nid > m_nbt.back().nid) {
        m_nbt.push_back(e);
        return;
    }
    auto it = std::lower_bound(m_nbt.begin(), m_nbt.end(), e.nid, NodeLess);
    if (it != m_nbt.end() && it->nid == e.nid) {
        if (IsRemoved(*it))
            --m_removedNodes;
        *it = e;
    } else {
        m_nbt.insert(it, e);
    }
}

void NodeDatabase::ReplaceNode(std::uint32_t nid, std::uint64_t bidData, std::uint64_t bidSub, std::uint32_t parent)
{
    RemoveNode(nid);
    SetNode({nid, bidData, bidSub, parent});
}

void NodeDatabase::RemoveNode(std::uint32_t nid)
{
    auto it = std::lower_bound(m_nbt.begin(), m_nbt.end(), nid, NodeLess);
    if (it == m_nbt.end() || it->nid != nid || IsRemoved(*it))
        return;
    const NbtEntry gone = *it;
    m_nbtPages.Touch(nid);
    it->bidSub = kRemovedNode;
    ++m_removedNodes;
    FreeData(gone.bidData);
    FreeSubnodes(gone.bidSub);
    if (m_removedNodes > 1024 && m_removedNodes > m_nbt.size() / 2)
        DropRemovedNodes();
}

void NodeDatabase::DropRemovedNodes()
{
    if (m_removedNodes == 0)
        return;
    std::erase_if(m_nbt, IsRemoved);
    m_removedNodes = 0;
}

std::vector<NbtEntry> NodeDatabase::NodesOfType(std::uint32_t type) const
{
    std::vector<NbtEntry> out;
    for (const auto& e : m_nbt)
        if (!IsRemoved(e) && NidType(e.nid) == type)
            out.push_back(e);
    return out;
}

std::uint32_t NodeDatabase::NewNid(std::uint32_t type)
{
    return MakeNid(type, ++m_hdr.rgnid[type]);
}

Bref NodeDatabase::PlacePage(std::uint8_t ptype, const std::string& data)
{
    const std::uint64_t bid = m_hdr.bidNextP;
    m_hdr.bidNextP += kPageBidStep;
    const std::uint64_t ib = Allocate(kPageSize, kPageSize);
    WriteAt(ib, MakePage(data, ptype, bid, ib));
    m_newPages.push_back(ib);
    return {bid, ib};
}

bool NodeDatabase::WriteMaps(const std::vector<std::uint64_t>& freedPages, std::string& error)
{
    const std::uint64_t intervals = (m_eof - kFirstAMap + kAMapCoverage - 1) / kAMapCoverage;
    if (m_amap.Known()) {
        // The blocks placed are marked already (see Commit).
        m_amap.Grow(intervals);
        for (const std::uint64_t ib : m_newPages) m_amap.Use(ib, kPageSize);
        for (const std::uint64_t ib : freedPages) m_amap.Free(ib, kPageSize);
    } else {
        // A pure function of the blocks and pages in use.
        m_amap.Reset(intervals);
        for (const auto& b : m_bbt) m_amap.Use(b.ib, BlockDiskSize(b.cb));
        auto use = [&](std::uint64_t ib) { m_amap.Use(ib, kPageSize); };
        m_bbtPages.ForEachPage(use);
        m_nbtPages.ForEachPage(use);
    }
    m_placedSince.clear();
    m_newPages.clear();
    const bool written = m_amap.WriteChanged(
        [&](std::uint64_t at, const std::string& page) { return m_file.WriteAt(at, page.data(), page.size()); });
    return written || Failed("cannot write the allocation maps: ", error);
}

bool NodeDatabase::Failed(const char* what, std::string& error)
{
    // A commit that failed half way leaves the file as its last commit had it; later commits fail as well.
    m_writeFailed = true;
    m_writeError = what + SystemReason(errno);
    error = m_writeError;
    return false;
}

bool NodeDatabase::Commit(std::string& error)
{
    if (!m_file.IsOpen()) {
        error = "the store is not open";
        return false;
    }
    if (!WaitForWrites() || m_dropped) {
        if (m_dropped) {
            errno = ENOSPC;
            return Failed("cannot write the file: ", error);
        }
        error = m_writeError;
        return false;
    }
    m_hdr.bidNextB = m_nextBid.load();
    // Mark the maps invalid first: should the commit stop half way, readers rebuild them.
    {
        HeaderInfo pending = m_hdr;
        std::string old(kHeaderSize, '\0');
        if (m_file.ReadAt(0, old.data(), old.size()) == old.size() && old.substr(0, 4) == "!BDN") {
            std::string e;
            if (ParseHeader(old, pending, e)) {
                pending.amapValid = 0;
                const std::string h = MakeHeader(pending);
                if (!m_file.WriteAt(0, h.data(), h.size()))
                    return Failed("cannot write the PST header: ", error);
            }
        }
    }
    // Released blocks leave the tree; their space is free from this commit on. Blocks placed since the last
    // commit are marked in use first: one released again before this commit is then free.
    std::vector<std::uint64_t> freedPages;
    if (m_amap.Known()) {
        m_amap.Grow((m_eof - kFirstAMap + kAMapCoverage - 1) / kAMapCoverage);
        for (const auto& [ib, size] : m_placedSince) m_amap.Use(ib, size);
        m_placedSince.clear();
    }
    if (m_released > 0) {
        m_bbt.erase(std::remove_if(m_bbt.begin(), m_bbt.end(),
                                   [&](const BbtEntry& e) {
                                       if (e.cRef != 0)
                                           return false;
                                       if (m_amap.Known())
                                           m_amap.Free(e.ib, BlockDiskSize(e.cb));
                                       return true;
                                   }),
                    m_bbt.end());
        m_released = 0;
    }
    DropRemovedNodes();
    // Only the pages that changed are written, past the committed end; the others stay where they are.
    m_newPages.clear();
    m_hdr.bbt = m_bbtPages.Write(
        kBbtEntrySize,
        {m_bbt.size(), [&](std::size_t i) { return m_bbt[i].bid; },
         [&](std::string& page, std::size_t at, std::size_t i) {
             const BbtEntry& b = m_bbt[i];
             Put64(page, at, b.bid);
             Put64(page, at + 8, b.ib);
             Put16(page, at + 16, b.cb);
             Put16(page, at + 18, b.cRef);
         }},
        [&](const std::string& data) { return PlacePage(kPtypeBBT, data); }, freedPages);
    m_hdr.nbt = m_nbtPages.Write(
        kNbtEntrySize,
        {m_nbt.size(), [&](std::size_t i) { return std::uint64_t{m_nbt[i].nid}; },
         [&](std::string& page, std::size_t at, std::size_t i) {
             const NbtEntry& n = m_nbt[i];
             Put64(page, at, n.nid);
             Put64(page, at + 8, n.bidData);
             Put64(page, at + 16, n.bidSub);
             Put32(page, at + 24, n.nidParent);
         }},
        [&](const std::string& data) { return PlacePage(kPtypeNBT, data); }, freedPages);
    if (!WaitForWrites() || m_dropped) {
        if (m_dropped) {
            errno = ENOSPC;  // the commit did not fit in the reserved room
            return Failed("cannot write the B-trees: ", error);
        }
        error = m_writeError;
        return false;
    }

    // Allocation maps: what changed since the last commit.
    if (!WriteMaps(freedPages, error))
        return false;
    const std::uint64_t intervals = m_amap.Intervals();
    const std::uint64_t fileEof = kFirstAMap + intervals * kAMapCoverage;
    for (std::uint64_t k = 0; k < kFMapFirstAMap; ++k) m_hdr.rgbFM[k] = k < intervals ? m_amap.Longest(k) : 0;
    m_hdr.rgbFP.fill(0xFF);
    // The space reserved past the end stays the file's, for what comes next and for closing.
    if (!m_file.SetLength(m_reserveWorks ? std::max(fileEof, m_reservedEnd) : fileEof))
        return Failed("cannot size the file: ", error);
    m_hdr.fileEof = fileEof;
    m_hdr.amapLast = kFirstAMap + (intervals - 1) * kAMapCoverage;
    m_hdr.amapFree = m_amap.FreeBytes();
    m_hdr.pmapFree = 0;
    m_hdr.amapValid = kAMapValid2;
    ++m_hdr.unique;
    std::string h = MakeHeader(m_hdr);
    if (m_scratch) {
        if (!m_file.WriteAt(0, h.data(), h.size()))
            return Failed("cannot write the PST header: ", error);
    } else {
        // The header reaches the disk after everything it points to, on the writing side: the disk's wait holds
        // up neither this thread nor the blocks placed after this commit (they lie past its end). Should that
        // fail, the next write, commit or FlushWrites does.
        m_writer.SyncThenWrite(0, std::move(h));
    }
    m_eof = m_committedEof = fileEof;
    if (m_reserveWorks)
        m_reservedEnd = std::max(m_reservedEnd, fileEof);
    m_cutBack = false;
    return true;
}

}  // namespace vt::pst
