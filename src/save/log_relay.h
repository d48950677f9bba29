// Hands a save's log lines to the window from a thread of its own, so that the save does not wait for the
// window at every mail.
#pragma once

#include "os/message_target.h"
#include "os/serial_queue.h"

#include <string>

namespace vt {

/// Lines added are sent to the target in the order added, by the relay's own thread: all lines waiting at once
/// in one WM_APPEND_LOG_LINES. At most a thousand lines wait, and none waits longer than a moment for the ones
/// after it. Add and Flush: any thread. Flush before the relay is destroyed on a thread the
/// target's handler runs on (the UI thread), or the destructor would wait for a hand-over to that thread.
class CLogRelay {
public:
    explicit CLogRelay(CMessageTarget* target);

    void Add(std::wstring line);
    /// Returns once every line added so far is in the window.
    void Flush();

private:
    CSerialQueue<std::wstring> m_lines;
};

}  // namespace vt
