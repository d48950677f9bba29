// A label click made with the real pointer, as a user makes it. The pointer is shared by every window of
// the display, so this program runs alone.
#include "tree_fixture.h"

#include <wx/uiaction.h>

#include "os/user_messages.h"

namespace vt::test {
namespace {

using PointerTest = TwoFileTreeTest;

TEST_F(PointerTest, SimulatedLabelClick)
{
    m_frame->Raise();
    m_tree->SetFocus();
    // Without a window manager the frame's place on the screen settles a little after it is shown:
    // wait until it stops moving before aiming at a row.
    wxPoint origin = m_tree->ClientToScreen(wxPoint(0, 0));
    for (int i = 0; i < 50; ++i) {
        Pump(2);
        wxMilliSleep(20);
        const wxPoint now = m_tree->ClientToScreen(wxPoint(0, 0));
        if (now == origin && m_tree->IsShownOnScreen() && i >= 5)
            break;
        origin = now;
    }
    // The display's input queue can lose an early synthetic event while the window is still being
    // mapped; a click that produced no message at all is made again, at most three times.
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 3 && m_frameTarget.messages.empty(); ++attempt) {
        const wxPoint target = m_tree->ClientToScreen(PointOn(m_d2, wxTREE_HITTEST_ONITEMLABEL));
        sim.MouseMove(target + wxPoint(0, 200));  // away first, so that the move to the row is a real motion
        Pump(3);
        sim.MouseMove(target);
        Pump(5);
        sim.MouseClick();
        for (int i = 0; i < 100 && m_frameTarget.messages.empty(); ++i) {
            Pump();
            wxMilliSleep(10);
        }
    }
    ASSERT_EQ(m_frameTarget.messages.size(), 1u);
    EXPECT_EQ(ItemFromLParam(m_frameTarget.messages[0].lParam), m_d2);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
}

}  // namespace
}  // namespace vt::test
