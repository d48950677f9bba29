// Clicks and keys made with the real pointer and keyboard, as a user makes them, and the rows as the screen shows
// them. The pointer is shared by every window of the display, so this program runs alone.
#include "tree_fixture.h"

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>

#include <unistd.h>

#include "os/user_messages.h"

namespace vt::test {
namespace {

/// The two mailbox files in a tree made as the "Folder List" pane makes it (full-row highlight asked for), driven
/// with the real pointer and keyboard.
class PointerTest : public TwoFileTreeTest {
protected:
    long TreeStyle() const override { return kFolderTreeStyle | wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE; }

    /// Without a window manager the frame's place on the screen settles a little after it is shown: wait until it
    /// stops moving before aiming at a row.
    void WaitUntilSettled()
    {
        m_frame->Raise();
        m_tree->SetFocus();
        wxPoint origin = m_tree->ClientToScreen(wxPoint(0, 0));
        for (int i = 0; i < 50; ++i) {
            Pump(2);
            wxMilliSleep(20);
            const wxPoint now = m_tree->ClientToScreen(wxPoint(0, 0));
            if (now == origin && m_tree->IsShownOnScreen() && i >= 5)
                break;
            origin = now;
        }
    }
    void Settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            Pump();
            wxMilliSleep(10);
        }
    }
    /// Clicks the label of `item` with the real pointer until the click arrives (the display's input queue can lose
    /// an early synthetic event while the window is still being mapped; at most three tries).
    void ClickLabel(const wxTreeItemId& item)
    {
        const size_t before = m_frameTarget.messages.size();
        for (int attempt = 0; attempt < 3 && m_frameTarget.messages.size() == before; ++attempt) {
            const wxPoint target = m_tree->ClientToScreen(PointOn(item, wxTREE_HITTEST_ONITEMLABEL));
            m_sim.MouseMove(target + wxPoint(0, 200));  // away first, so that the move to the row is a real motion
            Pump(3);
            m_sim.MouseMove(target);
            Pump(5);
            m_sim.MouseClick();
            for (int i = 0; i < 100 && m_frameTarget.messages.size() == before; ++i) {
                Pump();
                wxMilliSleep(10);
            }
        }
    }
    wxUIActionSimulator m_sim;
};

/// What the screen shows in `rect`, read from the display server, or an empty image.
wxImage ScreenImage(const wxRect& rect)
{
    const std::string file = (std::filesystem::temp_directory_path() / ("vt-tree-shot-" + std::to_string(getpid()) + ".png")).string();
    const std::string command = "import -silent -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage '" + file + "'";
    if (std::system(command.c_str()) != 0)
        return wxImage();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    image.LoadFile(file, wxBITMAP_TYPE_PNG);
    std::remove(file.c_str());
    return image;
}

bool IsColour(const wxImage& image, int x, int y, const wxColour& colour)
{
    return std::abs(image.GetRed(x, y) - colour.Red()) < 12 && std::abs(image.GetGreen(x, y) - colour.Green()) < 12 &&
           std::abs(image.GetBlue(x, y) - colour.Blue()) < 12;
}

TEST_F(PointerTest, SimulatedLabelClick)
{
    WaitUntilSettled();
    ClickLabel(m_d2);
    ASSERT_EQ(m_frameTarget.messages.size(), 1u);
    EXPECT_EQ(ItemFromLParam(m_frameTarget.messages[0].lParam), m_d2);
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
}

TEST_F(PointerTest, TypedLettersDoNotMoveTheSelectionButTheTreeKeysDo)
{
    WaitUntilSettled();
    ClickLabel(m_d1);
    ASSERT_EQ(m_tree->GetSelectedTreeItem(), m_d1);
    // "Sent.mbox (3)" and the file paths start with letters typed here: the tree has no text search.
    for (const char* text : {"s", "S", "/", "i"}) {
        SCOPED_TRACE(text);
        m_sim.Text(text);
        Settle();
        EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_d1);
    }
    // The tree's own keys still act: Down moves to the next item, space toggles its check.
    m_sim.Char(WXK_DOWN);
    Settle();
    EXPECT_EQ(m_tree->GetSelectedTreeItem(), m_f2);
    EXPECT_EQ(m_tree->IsItemChecked(m_f2), 1);
    m_sim.Char(WXK_SPACE);
    Settle();
    EXPECT_EQ(m_tree->IsItemChecked(m_f2), 0);
}

/// Pixels of `colour` in the row of `item` as the screen shows it: in the item's text cell, left of it and right of it.
struct RowColours {
    int inText = 0;
    int textPixels = 0;
    int left = 0;
    int right = 0;
};

RowColours CountRowColour(CXHtmlTree& tree, const wxTreeItemId& item, const wxColour& colour)
{
    RowColours counts;
    wxRect row;
    wxRect text;
    if (!tree.GetBoundingRect(item, row, false) || !tree.GetBoundingRect(item, text, true)) {
        ADD_FAILURE() << "the row is not shown";
        return counts;
    }
    row.x = 0;
    row.width = tree.GetClientSize().x;
    const int textRight = tree.GetItemRecord(item)->nTextRight;
    EXPECT_GT(textRight, text.x);
    const wxImage image = ScreenImage(wxRect(tree.ClientToScreen(row.GetPosition()), row.GetSize()));
    EXPECT_TRUE(image.IsOk()) << "the screen could not be read";
    for (int y = 1; image.IsOk() && y < image.GetHeight() - 1; ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const bool hit = IsColour(image, x, y, colour);
            if (x >= text.x + 1 && x < textRight - 1) {
                ++counts.textPixels;
                counts.inText += hit;
            } else if (x < text.x - 4) {
                counts.left += hit;
            } else if (x >= textRight + 4) {
                counts.right += hit;
            }
        }
    return counts;
}

TEST_F(PointerTest, SelectedRowIsHighlightedOverItsTextOnly)
{
    WaitUntilSettled();
    ClickLabel(m_d2);
    ASSERT_EQ(m_tree->GetSelectedTreeItem(), m_d2);
    m_sim.MouseMove(m_tree->ClientToScreen(wxPoint(m_tree->GetClientSize().x - 5, m_tree->GetClientSize().y - 5)));
    Settle(20);
    const wxColour highlight = m_tree->GetHighlightColor();
    const RowColours selected = CountRowColour(*m_tree, m_d2, highlight);
    // The same kind of row, not selected: what its check box and picture show of the colour anyway.
    const RowColours plain = CountRowColour(*m_tree, m_d1, highlight);
    // The text cell carries the highlight behind its glyphs; the rest of the row is as in a row not selected.
    EXPECT_GT(selected.inText, selected.textPixels / 2);
    EXPECT_EQ(plain.inText, 0);
    EXPECT_EQ(selected.right, 0);
    EXPECT_EQ(selected.left, plain.left);
}

}  // namespace
}  // namespace vt::test
