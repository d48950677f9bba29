// The node database of a PST file: block and page allocation, the block and node B-trees, data and subnode
// trees, and the commit that writes B-trees, allocation maps and header.
#pragma once

#include "os/binary_file.h"
#include "pst_allocation_map.h"
#include "pst_block_sink.h"
#include "pst_block_source.h"
#include "pst_blocks.h"
#include "pst_btree_pages.h"
#include "pst_write_behind.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::pst {

class StagedBlocks;

struct BbtEntry {
    std::uint64_t bid = 0;
    std::uint64_t ib = 0;
    std::uint16_t cb = 0;
    std::uint16_t cRef = 0;  ///< 0 marks a block released since the last commit
};

struct NbtEntry {
    std::uint32_t nid = 0;
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
    std::uint32_t nidParent = 0;
};

/// Blocks stream to disk as they are made (the system's writes are made on a thread of the database's own);
/// B-trees, maps and header are written by Commit. Not for concurrent use, but for ReserveBid.
class NodeDatabase : public BlockSink, public BlockSource {
public:
    bool Create(const std::wstring& path, std::string& error);
    /// Opens an existing file: header, both B-trees and every block's checksum are read and checked. Nothing is
    /// written.
    bool Open(const std::wstring& path, bool writable, std::string& error);
    void CloseFile();

    // Blocks
    std::uint64_t WriteBlock(std::string_view data, bool internal) override;
    bool ReadBlock(std::uint64_t bid, std::string& out) const override;
    void ReleaseBlock(std::uint64_t bid) override;
    bool RetainBlock(std::uint64_t bid) override;
    bool BlockSize(std::uint64_t bid, std::uint32_t& size) const override;
    /// A BID nobody else gets. The one call that is safe from any thread at any time, for StagedBlocks.
    std::uint64_t ReserveBid(bool internal);
    /// Gives blocks laid out ahead (their BIDs came from ReserveBid of this database) their places in the file,
    /// and hands them to the writing thread; their bytes are taken from `staged`.
    void PlaceStaged(StagedBlocks& staged);

    // Nodes
    /// The node's entry; valid until the next SetNode.
    const NbtEntry* FindNode(std::uint32_t nid) const;
    /// Adds or replaces a node (cheapest for a NID above every other).
    void SetNode(const NbtEntry& e);
    /// Sets a node's data afresh, releasing the blocks it had.
    void ReplaceNode(std::uint32_t nid, std::uint64_t bidData, std::uint64_t bidSub, std::uint32_t parent);
    /// Removes a node and releases its blocks.
    void RemoveNode(std::uint32_t nid);
    /// Every node of one NID type, in NID order.
    std::vector<NbtEntry> NodesOfType(std::uint32_t type) const;
    std::uint32_t NewNid(std::uint32_t type);

    /// Writes the B-tree pages and allocation maps that changed since the last commit (all of them at the first
    /// commit of a store, and at the first after Open), then the header. The header reaches the disk after everything it points
    /// to, on the writing thread: the file is consistent on the disk once FlushWrites has returned (a store
    /// deleted after use writes its header at once and is consistent when this returns). The disk space reserved
    /// past the store's end stays reserved (see SetCloseReserve) until TrimToCommitted.
    bool Commit(std::string& error);
    /// Gives back the disk space reserved past the last commit's end (the file is cut there), unless a write
    /// failed. For closing the store.
    void TrimToCommitted();
    /// For a file deleted after use: commits do not wait for the disk, and the disk is not asked to write along.
    void SetScratch(bool scratch)
    {
        m_scratch = scratch;
        m_writer.SetScratch(scratch);
    }
    bool IsOpen() const { return m_file.IsOpen(); }
    /// Hands every pending write to the system and waits for it; false once any write has failed (WriteError
    /// says why), and every later write and commit fails too.
    bool FlushWrites();
    /// True when the bytes placed so far will reach the file: their disk space is reserved, or, where the
    /// system cannot reserve space, they have been handed to it (FlushWrites). False after a failed write.
    bool SecureWrites();
    /// Takes the disk space for `bytes` more past the bytes placed so far, where the system reserves space ahead;
    /// false with the system's reason in `error` when the disk cannot hold them. A refusal changes nothing: the
    /// database stays writable and keeps what was placed before, and the space is left to later, smaller writes.
    bool ReserveAhead(std::uint64_t bytes, std::string& error);
    /// The room a commit needs past the bytes placed so far: `tableBytes` for the folder tables it rewrites, plus
    /// the B-trees and header, which the database works out itself. The disk space for it is reserved ahead,
    /// together with the bytes placed, so that a store can always be closed with everything admitted so far.
    void SetCloseReserve(std::uint64_t tableBytes);
    /// True once the disk could not hold the bytes placed and the room to close: the message in hand must be
    /// taken back (RollBackTo) and the store closed; the reserve holds the commit.
    bool SpaceShort() const { return m_spaceShort; }
    /// Where the next message's blocks begin: every block placed later lies at or past it.
    std::uint64_t PlacedEnd() const { return m_eof; }
    /// Takes back every block placed from `placedEnd` (a PlacedEnd) on: their entries, their pending bytes and
    /// their room. For a message that cannot be admitted because the disk is full.
    void RollBackTo(std::uint64_t placedEnd);
    bool WriteFailed() const;
    /// False where the system reserves no disk space ahead: a failed write then ends the store at its last commit.
    bool ReservesSpace() const { return m_reserveWorks; }
    const std::string& WriteError() const;
    /// Open found bytes past the header's end (a run stopped after its last commit) and cut them off; true
    /// until the next commit.
    bool WasCutBack() const { return m_cutBack; }
    /// Bytes placed since the last commit.
    std::uint64_t BytesSinceCommit() const { return m_eof - m_committedEof; }
    const std::string& LastError() const { return m_error; }

private:
    std::uint64_t Allocate(std::uint64_t size, std::uint64_t align);
    /// Reserves disk space past m_eof (see Allocate).
    void Reserve();
    bool WriteAt(std::uint64_t ib, std::string_view bytes);
    /// The write buffer, ready for bytes that belong at `ib`.
    std::string& BufferAt(std::uint64_t ib);
    /// Hands the write buffer to the writing thread.
    bool FlushBuffer() const;
    /// FlushBuffer, then waits until the writing thread has handed every byte to the system.
    bool WaitForWrites() const;
    void InsertBlockEntry(const BbtEntry& e);
    const BbtEntry* FindBlock(std::uint64_t bid) const;
    bool LoadBTree(const Bref& ref, std::uint8_t ptype, int depth, std::uint64_t lowKey, std::string& error);
    /// Forgets the pages and maps of the last commit: the next commit writes everything.
    void ForgetLayout();
    /// Places a B-tree page of type `ptype` past the store's end (for BTreePages::Write).
    Bref PlacePage(std::uint8_t ptype, const std::string& data);
    /// Brings the allocation maps up to date with the blocks placed and released and the pages written and
    /// freed since the last commit, and writes the map pages that changed.
    bool WriteMaps(const std::vector<std::uint64_t>& freedPages, std::string& error);
    void DropRemovedNodes();
    /// Reads every block of the block B-tree and checks its trailer and CRC.
    bool CheckEveryBlock(std::uint64_t length, std::string& error) const;
    /// Marks the database failed with `what` and the system's reason, puts it in `error`; false.
    bool Failed(const char* what, std::string& error);

    mutable CBinaryFile m_file;
    mutable WriteBehind m_writer{m_file};  ///< ends before the file closes
    /// The last blocks placed, still readable from memory while the writing thread may not have written them.
    std::deque<std::shared_ptr<const PlacedBlocks>> m_recent;
    std::size_t m_recentBytes = 0;
    HeaderInfo m_hdr;                  ///< its bidNextB is brought up to date from m_nextBid by Commit
    std::atomic<std::uint64_t> m_nextBid{4};
    std::uint64_t m_eof = 0;        ///< next free byte for appending
    mutable std::string m_buf;      ///< pending contiguous writes
    mutable std::uint64_t m_bufStart = 0;
    mutable bool m_writeFailed = false;
    mutable std::string m_writeError;
    bool m_cutBack = false;
    std::uint64_t m_committedEof = 0;
    std::uint64_t m_reservedEnd = 0;  ///< the file's disk space is reserved up to here
    bool m_reserveWorks = true;
    std::uint64_t m_closeReserve = 0;  ///< room kept reserved past m_eof for the next commit
    bool m_spaceShort = false;         ///< the disk could not hold what was placed and the room to close
    mutable bool m_dropped = false;    ///< bytes placed past the reserved space were dropped since the last roll-back
    bool m_scratch = false;
    std::deque<BbtEntry> m_bbt;     ///< sorted by bid (a deque: growing it never copies the whole table)
    std::size_t m_released = 0;
    std::vector<NbtEntry> m_nbt;    ///< sorted by nid; removed ones are marked and dropped in batches
    std::size_t m_removedNodes = 0;
    BTreePages m_bbtPages;  ///< as the last commit wrote them (unknown after Open: written whole next)
    BTreePages m_nbtPages;
    AllocationMap m_amap;    ///< as of the last commit (unknown after Open: rebuilt next)
    /// Blocks placed since the last commit (offset, disk size), in file order; pages are not among them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_placedSince;
    std::vector<std::uint64_t> m_newPages;  ///< B-tree pages placed by the commit under way
    std::string m_error;
};

}  // namespace vt::pst
