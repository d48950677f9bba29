// Releases the items a per-mail loop is done with, beside the loop: giving back a mail's memory is no work for
// the loop's own thread.
#pragma once

#include "os/free_memory.h"
#include "os/serial_queue.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace vt {

/// With `beside`, items are destroyed on a thread of their own, in the order released; without, at once on the
/// caller's. The items waiting there hold at most about kMaxWaiting bytes of mail. Release: the loop's thread.
/// The destructor waits until every item released is destroyed.
template <class T>
class CItemDisposer {
public:
    static constexpr std::size_t kMaxWaiting = 8u << 20;
    /// A mail at least this big is given back to the system once its item is destroyed.
    static constexpr std::size_t kLargeMail = 4u << 20;

    explicit CItemDisposer(bool beside)
    {
        if (beside)
            m_queue.emplace(64, 16, [](T& done) { done = T{}; });
    }

    /// Takes `item`, the item of a mail of `bytes` (it is left empty), and destroys it. Once the mails waiting
    /// come to kMaxWaiting, waits until they are destroyed; after a large mail also gives the memory back to the
    /// system, as each thread's heap would otherwise keep the size of the largest mail it had.
    void Release(T& item, std::size_t bytes)
    {
        const bool large = bytes >= kLargeMail;
        if (m_queue) {
            m_queue->Push(std::exchange(item, T{}));
            m_waiting += bytes;
            if (m_waiting >= kMaxWaiting || large) {
                m_queue->Drain();
                m_waiting = 0;
            }
        } else {
            item = T{};
        }
        if (large)
            ReleaseFreeMemory();
    }

private:
    std::optional<CSerialQueue<T>> m_queue;
    std::size_t m_waiting = 0;  ///< bytes of the mails pushed since the last drain
};

}  // namespace vt
