// A window that takes messages: the stand-in for an HWND that workers SendMessage to.
#pragma once

#include <cstdint>

namespace vt {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

/// Receives messages; OnMessage always runs on the UI thread when sent through SendMessageTo.
class CMessageTarget {
public:
    virtual ~CMessageTarget() = default;
    /// UI thread only (SendMessageTo guarantees it).
    virtual LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
};

/// Any thread: runs target->OnMessage on the UI thread and waits for its result.
/// From the UI thread it calls directly. A null target, or a UI thread that has shut down, gives 0.
LRESULT SendMessageTo(CMessageTarget* target, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace vt
