// Moving a window without a title bar: press on the window or one of its handles and drag.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class wxMouseCaptureLostEvent;
class wxMouseEvent;
class wxShowEvent;
class wxWindow;

namespace vt {

/// UI thread only. While the left button is held after a press on the window or a handle, the window follows the
/// pointer. The mouse is captured by the window itself (never by a handle) and released when the button goes up,
/// wherever it goes up, when the capture is lost, when the window is hidden and when the mover goes.
class CWindowDragger {
public:
    /// The window is a handle itself. The mover must not outlive it.
    explicit CWindowDragger(wxWindow& window);
    ~CWindowDragger();
    CWindowDragger(const CWindowDragger&) = delete;
    CWindowDragger& operator=(const CWindowDragger&) = delete;

    /// A press on `handle` (a child of the window) starts a drag as well.
    void AddHandle(wxWindow& handle);
    /// Ends a drag and gives the mouse back.
    void Stop();
    bool IsDragging() const { return m_bDragging; }

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnShow(wxShowEvent& event);
    static wxPoint ScreenPosition(const wxMouseEvent& event);

    wxWindow& m_window;
    std::vector<wxWindow*> m_handles;
    wxPoint m_offset;  // pointer position minus the window's, on the screen
    bool m_bDragging = false;
};

}  // namespace vt
