// The process-wide busy flag: 1 while a long job runs; clearing it asks every loop to stop.
#pragma once

#include <atomic>

namespace vt {

/// Any thread: readable and writable without tearing; a cleared flag is seen by every polling loop.
class CBusyFlag {
public:
    int Set(int value) { m_value.store(value, std::memory_order_release); return value; }
    int Get() const { return m_value.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_value{0};
};

/// The one flag of this process (the application's SetProcessRunning/IsProcessRunning use it).
CBusyFlag& ProcessBusyFlag();

}  // namespace vt
