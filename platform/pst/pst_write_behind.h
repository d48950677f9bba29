// Writes a store's bytes into its file on a thread of its own, so that the thread that places blocks does not
// wait for the system's copies. Made and used by one thread (the store's); the writing thread is internal.
#pragma once

#include "os/binary_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt::pst {

/// Blocks with their places in the file, as they go to disk (data, padding and trailer, signature set). Their
/// bytes do not change once handed over, so the store may still read them while they wait.
struct PlacedBlocks {
    struct Block {
        std::uint64_t bid = 0;
        std::uint64_t ib = 0;
        std::uint32_t chunk = 0;  ///< the block's disk image is chunks[chunk], from `at`
        std::uint32_t at = 0;
        std::uint16_t cb = 0;
    };
    std::vector<std::string> chunks;
    std::vector<Block> blocks;  ///< in BID order
};

/// Takes writes in order and makes them on its own thread, coalesced into large writes; at most a bounded
/// number of bytes wait (a hand-over waits for room). A failed write ends the writing: the bytes after it are
/// dropped and Failed() tells. Every call but the constructor's is for the one thread that owns the store.
class WriteBehind {
public:
    explicit WriteBehind(CBinaryFile& file) : m_file(file) {}
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    /// For a file deleted after use: the disk is not asked to write along.
    void SetScratch(bool scratch) { m_scratch = scratch; }
    /// `bytes` belong at `ib`. An empty buffer for the next bytes comes back from TakeBuffer.
    void Write(std::uint64_t ib, std::string bytes);
    /// Every block of `placed` goes to its place.
    void Write(std::shared_ptr<const PlacedBlocks> placed);
    /// Once every byte handed over before is written: the system puts the file on the disk, `bytes` are written
    /// at `ib`, and the file is put on the disk again (a commit's header, which must not reach the disk before
    /// what it points to). That runs on a thread of its own, so the disk's wait holds up neither the caller nor
    /// the writes handed over after it.
    void SyncThenWrite(std::uint64_t ib, std::string bytes);
    /// An empty buffer (one that was written before, when there is one, so that its memory is used again).
    std::string TakeBuffer();
    /// Waits until every byte handed over is in the system's hands, and a SyncThenWrite under way has ended;
    /// false when a write failed.
    bool Wait();
    /// True once a write has failed; Errno() is the system's reason then.
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    int Errno() const { return m_errno; }

private:
    struct Job {
        std::uint64_t ib = 0;
        std::string bytes;
        std::shared_ptr<const PlacedBlocks> placed;
        bool sync = false;  ///< SyncThenWrite
        std::size_t Size() const;
    };
    void Push(Job job);
    void Run();
    void RunSyncs();
    void Fail(int err);
    /// Adds bytes that belong at `ib` to the pending write, writing what is pending first when they do not follow.
    void Add(std::uint64_t ib, const char* data, std::size_t size);
    void WritePending();
    void WriteOut(std::uint64_t ib, const char* data, std::size_t size);

    CBinaryFile& m_file;
    bool m_scratch = false;
    std::mutex m_lock;
    std::condition_variable m_work;  ///< the writing thread waits here for jobs
    std::condition_variable m_done;  ///< hand-overs wait here for room, Wait for the end
    std::deque<Job> m_jobs;
    std::size_t m_queuedBytes = 0;
    bool m_busy = false;             ///< the writing thread holds a job
    bool m_ending = false;
    std::condition_variable m_syncWork;  ///< the syncing thread waits here
    bool m_syncEnding = false;
    bool m_syncing = false;          ///< a SyncThenWrite is handed to the syncing thread, or under way there
    std::uint64_t m_syncAt = 0;
    std::string m_syncBytes;
    std::vector<std::string> m_spare;  ///< written buffers, for TakeBuffer
    std::mutex m_failLock;
    std::atomic<bool> m_failed{false};
    int m_errno = 0;                 ///< set before m_failed
    // The writing thread's own: the bytes it has gathered for one write.
    std::string m_pending;
    std::uint64_t m_pendingAt = 0;
    std::uint64_t m_sinceWriteBack = 0;
    std::thread m_thread;            ///< started by the first hand-over
    std::thread m_syncThread;        ///< started by the first SyncThenWrite
};

}  // namespace vt::pst
