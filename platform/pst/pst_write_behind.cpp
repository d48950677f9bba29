// WriteBehind: a store's writes, made on a thread of its own in the order they were handed over.
#include "pst_write_behind.h"

#include "pst_blocks.h"

#include <cerrno>

namespace vt::pst {

namespace {
/// What waits at most before a hand-over waits for room: enough to ride out a slow moment of the disk.
constexpr std::size_t kMaxQueued = 16u << 20;
/// The size of one write to the system.
constexpr std::size_t kWriteSize = 1u << 20;
/// A gap this small between two writes is written as zeros, so that both go in one write.
constexpr std::uint64_t kMaxGap = 4096;
/// A store grows by gigabytes: the disk writes along every so often, so that a commit or the close does not
/// wait for all of it at once.
constexpr std::uint64_t kWriteBackEvery = 32u << 20;
constexpr std::size_t kSpareBuffers = 4;
}  // namespace

std::size_t WriteBehind::Job::Size() const
{
    if (!placed)
        return bytes.size();
    std::size_t n = 0;
    for (const PlacedBlocks::Block& b : placed->blocks) n += static_cast<std::size_t>(BlockDiskSize(b.cb));
    return n;
}

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_work.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_lock);
        m_syncEnding = true;  // only now: the writing thread may have handed over a last sync before it ended
    }
    m_syncWork.notify_one();
    if (m_syncThread.joinable())
        m_syncThread.join();
}

void WriteBehind::Write(std::uint64_t ib, std::string bytes)
{
    if (bytes.empty())
        return;
    Job job;
    job.ib = ib;
    job.bytes = std::move(bytes);
    Push(std::move(job));
}

void WriteBehind::Write(std::shared_ptr<const PlacedBlocks> placed)
{
    if (!placed || placed->blocks.empty())
        return;
    Job job;
    job.placed = std::move(placed);
    Push(std::move(job));
}

void WriteBehind::SyncThenWrite(std::uint64_t ib, std::string bytes)
{
    Job job;
    job.ib = ib;
    job.bytes = std::move(bytes);
    job.sync = true;
    Push(std::move(job));
}

std::string WriteBehind::TakeBuffer()
{
    std::lock_guard lock(m_lock);
    if (m_spare.empty())
        return {};
    std::string buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void WriteBehind::Push(Job job)
{
    const std::size_t size = job.Size();
    {
        std::unique_lock lock(m_lock);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_done.wait(lock, [&] { return m_jobs.empty() || m_queuedBytes + size <= kMaxQueued; });
        m_queuedBytes += size;
        m_jobs.push_back(std::move(job));
        m_busy = true;
    }
    m_work.notify_one();
}

bool WriteBehind::Wait()
{
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [&] { return !m_busy && !m_syncing; });
    return !Failed();
}

void WriteBehind::Run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_jobs.empty()) {
            // Nothing more to gather: what is gathered goes out before the thread rests.
            lock.unlock();
            WritePending();
            lock.lock();
            if (m_jobs.empty()) {
                m_busy = false;
                m_done.notify_all();
                if (m_ending)
                    return;
                m_work.wait(lock, [&] { return !m_jobs.empty() || m_ending; });
                continue;
            }
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        const std::size_t size = job.Size();
        lock.unlock();
        if (job.sync) {
            WritePending();
            lock.lock();
            // One sync at a time: a second waits for the first (later writes wait meanwhile, as they would for the
            // disk anyway).
            m_done.wait(lock, [&] { return !m_syncing; });
            m_syncing = true;
            m_syncAt = job.ib;
            m_syncBytes = std::move(job.bytes);
            if (!m_syncThread.joinable())
                m_syncThread = std::thread([this] { RunSyncs(); });
            m_queuedBytes -= size;
            m_done.notify_all();
            lock.unlock();
            m_syncWork.notify_one();
            lock.lock();
            continue;
        }
        if (job.placed) {
            const PlacedBlocks& p = *job.placed;
            for (const PlacedBlocks::Block& b : p.blocks)
                Add(b.ib, p.chunks[b.chunk].data() + b.at, static_cast<std::size_t>(BlockDiskSize(b.cb)));
        } else {
            Add(job.ib, job.bytes.data(), job.bytes.size());
        }
        job.placed.reset();  // the blocks' memory is given back here, not on the store's thread
        lock.lock();
        m_queuedBytes -= size;
        if (!job.bytes.empty() && m_spare.size() < kSpareBuffers) {
            job.bytes.clear();
            m_spare.push_back(std::move(job.bytes));
        }
        m_done.notify_all();
    }
}

void WriteBehind::RunSyncs()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_syncWork.wait(lock, [&] { return !m_syncBytes.empty() || m_syncEnding; });
        if (m_syncBytes.empty())
            return;
        const std::string bytes = std::move(m_syncBytes);
        m_syncBytes.clear();
        const std::uint64_t at = m_syncAt;
        lock.unlock();
        if (!Failed() && !m_file.Flush())
            Fail(errno);
        if (!Failed() && !m_file.WriteAt(at, bytes.data(), bytes.size()))
            Fail(errno);
        if (!Failed() && !m_file.Flush())
            Fail(errno);
        lock.lock();
        m_syncing = false;
        m_done.notify_all();
    }
}

void WriteBehind::Fail(int err)
{
    // Two threads may fail at once: the first reason stays.
    std::lock_guard lock(m_failLock);
    if (Failed())
        return;
    m_errno = err;
    m_failed.store(true, std::memory_order_release);
}

void WriteBehind::Add(std::uint64_t ib, const char* data, std::size_t size)
{
    if (Failed())
        return;
    const std::uint64_t end = m_pendingAt + m_pending.size();
    if (!m_pending.empty() && (ib < end || ib - end > kMaxGap || m_pending.size() + size > kWriteSize))
        WritePending();
    if (m_pending.empty()) {
        m_pendingAt = ib;
        if (m_pending.capacity() < kWriteSize)
            m_pending.reserve(kWriteSize);
    } else if (ib > end) {
        m_pending.append(static_cast<std::size_t>(ib - end), '\0');
    }
    if (size >= kWriteSize && m_pending.empty()) {
        WriteOut(ib, data, size);  // a large piece goes out as it is, without a copy
        return;
    }
    m_pending.append(data, size);
}

void WriteBehind::WritePending()
{
    if (m_pending.empty())
        return;
    WriteOut(m_pendingAt, m_pending.data(), m_pending.size());
    m_pending.clear();
}

void WriteBehind::WriteOut(std::uint64_t ib, const char* data, std::size_t size)
{
    if (!Failed() && !m_file.WriteAt(ib, data, size))
        Fail(errno);
    m_sinceWriteBack += size;
    if (m_sinceWriteBack >= kWriteBackEvery && !m_scratch) {
        m_file.StartWriteBack();
        m_sinceWriteBack = 0;
    }
}

}  // namespace vt::pst
