/*
 * Moves a window by dragging it. A left press on any handle records the pointer's offset from the
 * window and captures the mouse on the window; motion moves the window to keep that offset. Button
 * up, lost capture, hiding or Stop end the drag. The destructor unbinds every handler it bound, so
 * the window and the handles must still exist when the mover goes.
 */
#include "app/about_dlg_drag.h"

#include <wx/event.h>
#include <wx/window.h>

namespace vt {

CWindowDragger::CWindowDragger(wxWindow& window) : m_window(window)
{
    AddHandle(window);
    // Bound on the window alone, since the window holds the capture.
    window.Bind(wxEVT_MOUSE_CAPTURE_LOST, &CWindowDragger::OnCaptureLost, this);
    window.Bind(wxEVT_SHOW, &CWindowDragger::OnShow, this);
}

CWindowDragger::~CWindowDragger()
{
    Stop();
    for (wxWindow* handle : m_handles) {
        handle->Unbind(wxEVT_LEFT_DOWN, &CWindowDragger::OnLeftDown, this);
        handle->Unbind(wxEVT_MOTION, &CWindowDragger::OnMotion, this);
        handle->Unbind(wxEVT_LEFT_UP, &CWindowDragger::OnLeftUp, this);
    }
    m_window.Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CWindowDragger::OnCaptureLost, this);
    m_window.Unbind(wxEVT_SHOW, &CWindowDragger::OnShow, this);
}

void CWindowDragger::AddHandle(wxWindow& handle)
{
    handle.Bind(wxEVT_LEFT_DOWN, &CWindowDragger::OnLeftDown, this);
    handle.Bind(wxEVT_MOTION, &CWindowDragger::OnMotion, this);
    handle.Bind(wxEVT_LEFT_UP, &CWindowDragger::OnLeftUp, this);
    m_handles.push_back(&handle);
}

void CWindowDragger::Stop()
{
    m_bDragging = false;
    if (m_window.HasCapture())
        m_window.ReleaseMouse();
}

wxPoint CWindowDragger::ScreenPosition(const wxMouseEvent& event)
{
    auto* source = wxDynamicCast(event.GetEventObject(), wxWindow);
    // Positions are taken on the screen, so a press on a child and motion reported to the window
    // give comparable points. The live pointer is used when the source is no window.
    return source ? source->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
}

void CWindowDragger::OnLeftDown(wxMouseEvent& event)
{
    m_offset = ScreenPosition(event) - m_window.GetPosition();
    m_bDragging = true;
    // The window itself takes the mouse: a handle without a window of its own never sees the button go up.
    if (!m_window.HasCapture())
        m_window.CaptureMouse();
}

void CWindowDragger::OnMotion(wxMouseEvent& event)
{
    if (!m_bDragging)
        return;
    if (!event.LeftIsDown()) {
        Stop();  // the button went up where no release reached us
        return;
    }
    // For example, pressing at screen (500,300) with the window at (400,250) gives an offset of
    // (100,50); moving the pointer to (520,310) puts the window at (420,260).
    m_window.Move(ScreenPosition(event) - m_offset);
}

void CWindowDragger::OnLeftUp(wxMouseEvent&)
{
    Stop();
}

void CWindowDragger::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Only the flag is cleared, since no capture is left to release.
    m_bDragging = false;
}

void CWindowDragger::OnShow(wxShowEvent& event)
{
    // Skipped so the window's own show handling still runs.
    event.Skip();
    if (!event.IsShown())
        Stop();
}

}  // namespace vt
