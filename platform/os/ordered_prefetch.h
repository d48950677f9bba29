// Prepares the items of a per-mail loop on worker threads ahead of the loop, and hands them over in order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vt {

/// Runs `prepare(i)` for i = 0 .. count-1 on worker threads and gives the results to one consumer strictly in
/// order of i. Work runs ahead of the consumer by at most `maxAhead` items and `maxBytesAhead` bytes (as
/// `weight(i)` counts them; the next item the consumer waits for is always allowed), so memory stays bounded
/// however fast the workers are. With 0 threads, `Next` prepares each item itself.
/// `Next` and `Cancel`: the consumer's thread. The destructor cancels and waits for the workers; an item
/// prepared but never taken is destroyed with the object. An exception that `prepare` throws on a worker is
/// thrown again by the `Next` that would have given that item.
template <class T>
class COrderedPrefetch {
public:
    using Prepare = std::function<T(std::size_t index)>;
    using Weight = std::function<std::size_t(std::size_t index)>;

    COrderedPrefetch(std::size_t count, unsigned threads, std::size_t maxAhead, std::size_t maxBytesAhead,
                     Weight weight, Prepare prepare)
        : m_count(count), m_maxAhead(std::max<std::size_t>(1, maxAhead)), m_maxBytes(maxBytesAhead),
          m_weight(std::move(weight)), m_prepare(std::move(prepare)), m_slots(m_maxAhead), m_errors(m_maxAhead)
    {
        for (unsigned t = 0; t < threads && t < count; ++t) m_workers.emplace_back([this] { Work(); });
    }
    ~COrderedPrefetch()
    {
        Cancel();
        for (auto& w : m_workers) w.join();
    }
    COrderedPrefetch(const COrderedPrefetch&) = delete;
    COrderedPrefetch& operator=(const COrderedPrefetch&) = delete;

    /// The next item in order; false once every item was taken or after Cancel.
    bool Next(T& out)
    {
        std::unique_lock lock(m_lock);
        if (m_cancelled || m_taken >= m_count)
            return false;
        if (m_workers.empty()) {
            const std::size_t i = m_taken++;
            lock.unlock();
            out = m_prepare(i);
            return true;
        }
        auto& slot = m_slots[m_taken % m_maxAhead];
        auto& error = m_errors[m_taken % m_maxAhead];
        if (!slot.has_value() && !error) {
            m_consumerWaiting = true;
            m_ready.wait(lock, [&] { return m_cancelled || slot.has_value() || error; });
            m_consumerWaiting = false;
        }
        if (m_cancelled)
            return false;
        if (error) {
            const std::exception_ptr failed = std::exchange(error, nullptr);
            m_bytesAhead -= WeightOf(m_taken);
            ++m_taken;
            m_room.notify_all();
            std::rethrow_exception(failed);
        }
        out = std::move(*slot);
        slot.reset();
        m_bytesAhead -= WeightOf(m_taken);
        ++m_taken;
        // Waiting workers are woken in batches, once half the room is free again, in items and in bytes alike: a
        // wake-up per item would cost the consumer a system call per item.
        if (m_waitingWorkers > 0 &&
            ((m_claimed - m_taken <= m_maxAhead / 2 && m_bytesAhead <= m_maxBytes / 2) || m_claimed == m_taken))
            m_room.notify_all();
        return true;
    }

    /// Stops handing out work; workers finish the item they are on.
    void Cancel()
    {
        {
            std::lock_guard lock(m_lock);
            m_cancelled = true;
        }
        m_room.notify_all();
        m_ready.notify_all();
    }

private:
    std::size_t WeightOf(std::size_t i) const { return m_weight ? m_weight(i) : 0; }

    void Work()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            if (!(m_cancelled || m_claimed >= m_count || HasRoom())) {
                ++m_waitingWorkers;
                m_room.wait(lock, [&] { return m_cancelled || m_claimed >= m_count || HasRoom(); });
                --m_waitingWorkers;
            }
            if (m_cancelled || m_claimed >= m_count)
                return;
            const std::size_t i = m_claimed++;
            m_bytesAhead += WeightOf(i);
            lock.unlock();
            std::optional<T> item;
            std::exception_ptr failed;
            try {
                item.emplace(m_prepare(i));
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed)
                m_errors[i % m_maxAhead] = failed;
            else
                m_slots[i % m_maxAhead] = std::move(item);
            if (m_consumerWaiting && i == m_taken)
                m_ready.notify_one();
        }
    }

    bool HasRoom() const
    {
        if (m_claimed - m_taken >= m_maxAhead)
            return false;
        return m_claimed == m_taken || m_bytesAhead + WeightOf(m_claimed) <= m_maxBytes;
    }

    const std::size_t m_count;
    const std::size_t m_maxAhead;
    const std::size_t m_maxBytes;
    Weight m_weight;
    Prepare m_prepare;
    std::mutex m_lock;
    std::condition_variable m_room;   ///< workers wait here for room ahead of the consumer
    std::condition_variable m_ready;  ///< the consumer waits here for its next item
    std::vector<std::optional<T>> m_slots;
    std::vector<std::exception_ptr> m_errors;  ///< beside m_slots: what preparing the item threw
    std::size_t m_claimed = 0;
    std::size_t m_taken = 0;
    std::size_t m_bytesAhead = 0;
    std::size_t m_waitingWorkers = 0;
    bool m_consumerWaiting = false;
    bool m_cancelled = false;
    std::vector<std::thread> m_workers;  // last: started once everything above exists
};

}  // namespace vt
