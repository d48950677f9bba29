// Releases the items a per-mail loop is done with, beside the loop: giving back a mail's memory is no work for
// the loop's own thread.
#pragma once

#include "os/free_memory.h"
#include "os/serial_queue.h"

#include <optional>
#include <utility>

namespace vt {

/// With `beside`, items are destroyed on a thread of their own, in the order released; without, at once on the
/// caller's. Release: the loop's thread. The destructor waits until every item released is destroyed.
template <class T>
class CItemDisposer {
public:
    explicit CItemDisposer(bool beside)
    {
        if (beside)
            m_queue.emplace(64, 16, [](T& done) { done = T{}; });
    }

    /// Takes `item` (it is left empty) and destroys it. For the item of a large mail, also waits until every item
    /// released so far is destroyed and gives the memory back to the system: each thread's heap would otherwise
    /// keep the size of the largest mail it had.
    void Release(T& item, bool large)
    {
        if (m_queue)
            m_queue->Push(std::exchange(item, T{}));
        else
            item = T{};
        if (large) {
            if (m_queue)
                m_queue->Drain();
            ReleaseFreeMemory();
        }
    }

private:
    std::optional<CSerialQueue<T>> m_queue;
};

}  // namespace vt
