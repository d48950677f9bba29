// Releases the items a per-mail loop is done with, beside the loop: giving back a mail's memory is no work for
// the loop's own thread.
#pragma once

#include "os/escaped_error.h"
#include "os/free_memory.h"
#include "os/serial_queue.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vt {

/// With `beside`, items are destroyed on a thread of their own, in the order released; without, at once on the
/// caller's. The items waiting there hold at most about kMaxWaiting bytes of mail. Release and Drain: the loop's
/// thread. The destructor waits until every item released is destroyed.
/// Made with a release function, that function releases each item first (deletes its files, say); when it
/// throws, the failure function is told the item and the reason, and the next items are released all the same.
template <class T>
class CItemDisposer {
public:
    static constexpr std::size_t kMaxWaiting = 8u << 20;
    /// A mail at least this big is given back to the system once its item is destroyed.
    static constexpr std::size_t kLargeMail = 4u << 20;

    using ReleaseFn = std::function<void(T& item)>;
    using FailureFn = std::function<void(const T& item, const std::string& reason)>;

    explicit CItemDisposer(bool beside, ReleaseFn release = nullptr, FailureFn onFailure = nullptr)
        : m_release(std::move(release)), m_onFailure(std::move(onFailure))
    {
        if (beside)
            m_queue.emplace(64, 16, [this](T& done) { Dispose(done); });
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
            Dispose(item);
        }
        if (large)
            ReleaseFreeMemory();
    }

    /// Waits until every item released so far is destroyed.
    void Drain()
    {
        if (m_queue)
            m_queue->Drain();
        m_waiting = 0;
    }

    /// What escaped the failure function itself beside the loop (null when nothing did); cleared by the call.
    std::exception_ptr TakeFailure() { return m_queue ? m_queue->TakeFailure() : nullptr; }

private:
    void Dispose(T& item)
    {
        if (m_release) {
            try {
                m_release(item);
            } catch (...) {
                if (m_onFailure)
                    m_onFailure(item, CurrentErrorReason());
            }
        }
        item = T{};
    }

    ReleaseFn m_release;
    FailureFn m_onFailure;
    std::size_t m_waiting = 0;  ///< bytes of the mails pushed since the last drain
    std::optional<CSerialQueue<T>> m_queue;  // last: its thread ends before the functions it calls go
};

}  // namespace vt
