// Hands items from one thread to a thread of its own, which handles them one by one in the order given: for the
// tail of a per-mail loop that can run beside the loop itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <iterator>
#include <utility>
#include <vector>

namespace vt {

/// Runs `handle(item)` on its own thread for every item pushed, strictly in the order pushed. At most `capacity`
/// items wait (Push waits for room), so memory stays bounded. The thread is woken once `batch` items wait, by
/// Drain, or `maxWait` after it went to sleep with fewer items waiting (never, when it is zero): a wake-up per
/// item would cost a system call per item on both sides.
/// Made with a HandleAll instead, it is given every item waiting at once, in order (a batch of log lines in one
/// hand-over, say).
/// An exception that escapes `handle` ends neither the thread nor the program: the items after it are still
/// handled, and TakeFailure gives the first one. A handler that can tell which item failed catches on its own.
/// Push, Drain and TakeFailure: any thread (the order is the order in which Push calls took their turn). The
/// destructor handles what is still queued and ends the thread.
template <class T>
class CSerialQueue {
public:
    using Handle = std::function<void(T& item)>;
    using HandleAll = std::function<void(std::vector<T>& items)>;

    CSerialQueue(std::size_t capacity, std::size_t batch, Handle handle,
                 std::chrono::milliseconds maxWait = std::chrono::milliseconds(0))
        : CSerialQueue(capacity, batch, std::move(handle), nullptr, maxWait)
    {
    }
    CSerialQueue(std::size_t capacity, std::size_t batch, HandleAll handleAll,
                 std::chrono::milliseconds maxWait = std::chrono::milliseconds(0))
        : CSerialQueue(capacity, batch, nullptr, std::move(handleAll), maxWait)
    {
    }
    ~CSerialQueue()
    {
        {
            std::lock_guard lock(m_lock);
            m_ending = true;
        }
        m_work.notify_one();
        m_thread.join();
    }
    CSerialQueue(const CSerialQueue&) = delete;
    CSerialQueue& operator=(const CSerialQueue&) = delete;

    void Push(T item)
    {
        std::unique_lock lock(m_lock);
        if (m_items.size() >= m_capacity) {
            ++m_producersWaiting;
            m_room.wait(lock, [&] { return m_items.size() < m_capacity; });
            --m_producersWaiting;
        }
        m_items.push_back(std::move(item));
        // A drain under way (on another thread) is waiting for this item to be handled too.
        if (m_handlerWaiting &&
            (m_items.size() >= m_batch || m_draining > 0 || (m_maxWait.count() > 0 && m_items.size() == 1)))
            m_work.notify_one();
    }

    /// Waits until every item pushed so far has been handled.
    void Drain()
    {
        std::unique_lock lock(m_lock);
        ++m_draining;
        if (m_handlerWaiting && !m_items.empty())
            m_work.notify_one();
        ++m_producersWaiting;
        m_room.wait(lock, [&] { return m_items.empty() && !m_handling; });
        --m_producersWaiting;
        --m_draining;
    }

    /// The first exception a handler let escape since the last call (null when none did); cleared by the call.
    std::exception_ptr TakeFailure()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_failure, nullptr);
    }

private:
    CSerialQueue(std::size_t capacity, std::size_t batch, Handle handle, HandleAll handleAll,
                 std::chrono::milliseconds maxWait)
        : m_capacity(capacity < 1 ? 1 : capacity), m_batch(batch < 1 ? 1 : batch > m_capacity ? m_capacity : batch),
          m_maxWait(maxWait), m_handle(std::move(handle)), m_handleAll(std::move(handleAll)),
          m_thread([this] { Run(); })
    {
    }

    void Run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_handlerWaiting = true;
            const auto due = [&] {
                return m_items.size() >= m_batch || ((m_draining > 0 || m_ending) && !m_items.empty()) || m_ending;
            };
            if (m_maxWait.count() > 0) {
                // The first item wakes this thread; it waits at most maxWait for the rest of a batch.
                m_work.wait(lock, [&] { return !m_items.empty() || m_ending; });
                m_work.wait_for(lock, m_maxWait, due);
            } else {
                m_work.wait(lock, due);
            }
            m_handlerWaiting = false;
            if (m_items.empty())
                return;  // ending, and everything handled
            // Once awake, everything queued is handled, also what comes meanwhile.
            while (!m_items.empty() && m_handleAll) {
                std::vector<T> items(std::make_move_iterator(m_items.begin()), std::make_move_iterator(m_items.end()));
                m_items.clear();
                m_handling = true;
                const bool wake = m_producersWaiting > 0;
                lock.unlock();
                if (wake)
                    m_room.notify_all();
                Guarded([&] { m_handleAll(items); });
                items.clear();
                lock.lock();
                m_handling = false;
            }
            while (!m_items.empty() && m_handle) {
                T item = std::move(m_items.front());
                m_items.pop_front();
                m_handling = true;
                // A producer waiting for room is woken once half the room is free again.
                const bool wake = m_producersWaiting > 0 && m_items.size() <= m_capacity / 2;
                lock.unlock();
                if (wake)
                    m_room.notify_all();
                Guarded([&] { m_handle(item); });
                Guarded([&] { item = T(); });
                lock.lock();
                m_handling = false;
            }
            if (m_draining > 0)
                m_room.notify_all();
        }
    }

    /// Runs `work` outside the lock; keeps the first exception it lets escape.
    template <class Work>
    void Guarded(Work&& work)
    {
        try {
            work();
        } catch (...) {
            std::lock_guard lock(m_lock);
            if (!m_failure)
                m_failure = std::current_exception();
        }
    }

    const std::size_t m_capacity;
    const std::size_t m_batch;
    const std::chrono::milliseconds m_maxWait;
    Handle m_handle;
    HandleAll m_handleAll;
    std::mutex m_lock;
    std::condition_variable m_work;  ///< the handling thread waits here for items
    std::condition_variable m_room;  ///< the producer waits here for room, or for a drain's end
    std::deque<T> m_items;
    bool m_handlerWaiting = false;
    int m_producersWaiting = 0;  ///< Push calls waiting for room and Drain calls waiting for the end
    bool m_handling = false;
    int m_draining = 0;  ///< Drain calls under way
    bool m_ending = false;
    std::exception_ptr m_failure;  ///< the first exception a handler let escape, until taken
    std::thread m_thread;  // last: started once everything above exists
};

}  // namespace vt
