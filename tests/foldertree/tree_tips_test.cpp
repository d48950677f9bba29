// Row tips for cut-off item texts, and the painting of item texts that records where each text ends.
#include "tree_fixture.h"

#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "foldertree/row_tooltip.h"

namespace vt::test {
namespace {

// Fixture with one mailbox file and its folder item, labelled with a count. SetUp paints them once
// so each item has a recorded text end. It then clears the notices, so NoticesOf in a test sees
// only what that test caused.
class TipsTest : public TreeTest {
protected:
    // The order matters: the tree must be refreshed and updated after the first Pump so a real
    // paint runs and writes nTextRight. The second Pump delivers what that paint posted, before
    // the notices are cleared.
    void SetUp() override
    {
        TreeTest::SetUp();
        std::tie(m_file, m_folder) = AddFile(L"/home/u/mail/Inbox.mbox", L"Inbox.mbox (12)");
        Pump();
        m_tree->Refresh();
        m_tree->Update();
        m_frame->Update();
        Pump();
        m_notices.clear();
    }
    // The tree's client width, the right edge against which a cut-off text is judged.
    int Right() { return m_tree->GetClientSize().x; }
    /// The tip text for the label of `item` after its text end is put at `textRight`.
    std::wstring TipAt(const wxTreeItemId& item, int textRight, int wxHitFlag = wxTREE_HITTEST_ONITEMLABEL)
    {
        // The point is taken before nTextRight is overwritten. The tip then depends only on the
        // given text end, not on how wide the font painted the label. 10000 is the first row's
        // tool id, since tools are numbered from 10000 up, as RowToolsFollowTheWindowSize shows.
        const wxPoint pt = PointOn(item, wxHitFlag);
        m_tree->GetItemRecord(item)->nTextRight = textRight;
        std::wstring text;
        m_tree->OnToolTipText(10000, pt, text);
        return text;
    }
    wxTreeItemId m_file, m_folder;
};

// The paint in SetUp recorded a positive end for both items, and the folder's end is no left of
// its label's left edge.
TEST_F(TipsTest, PaintingRecordsTextEnds)
{
    EXPECT_GT(m_tree->GetItemRecord(m_file)->nTextRight, 0);
    EXPECT_GT(m_tree->GetItemRecord(m_folder)->nTextRight, 0);
    wxRect label;
    m_tree->GetBoundingRect(m_folder, label, true);
    EXPECT_GE(m_tree->GetItemRecord(m_folder)->nTextRight, label.x);
}

// A tip appears once the text end reaches within two pixels of the client area's right edge, or
// passes it. At -3 there is no tip; at -2 there is one. The file item's tip is its full path, not
// a label.
TEST_F(TipsTest, ThreePixelRule)
{
    struct Case {
        int fromRight;  // text end relative to the client area's right edge
        bool tip;
    };
    // Each case sets the text end at Right() + fromRight and checks only whether the tip is empty.
    // The streamed fromRight names the failing case.
    for (const Case c : {Case{-10, false}, Case{-3, false}, Case{-2, true}, Case{0, true}, Case{40, true}})
        EXPECT_EQ(TipAt(m_file, Right() + c.fromRight).empty(), !c.tip) << c.fromRight;
    // Five pixels past the edge, the tip's text is the file item's whole path.
    EXPECT_EQ(TipAt(m_file, Right() + 5), L"/home/u/mail/Inbox.mbox");
}

// A tip is cut to the first 78 characters of the item's text.
TEST_F(TipsTest, LongTextIsCutTo78Characters)
{
    std::wstring path = L"/home/u/";
    // "/home/u/" is 8 characters and each "deep/" adds 5, so the loop stops at 123 characters. The
    // resize then cuts the last segment to reach exactly 120.
    while (path.size() < 120)
        path += L"deep/";
    path.resize(120);
    wxTreeItemId item = m_tree->InsertTreeItem(path, 1, 1);
    // A text end 100 pixels past the edge makes sure the text counts as cut off.
    const std::wstring tip = TipAt(item, Right() + 100);
    EXPECT_EQ(tip, path.substr(0, 78));
}

// A tip is given over the label, check box and picture, but not over the expand button. None is
// given in the blank part of a row or for tool id 0.
TEST_F(TipsTest, WhereTheCursorRests)
{
    struct Case {
        const char* name;
        int wxHitFlag;
        bool tip;
    };
    const Case cases[] = {
        {"label", wxTREE_HITTEST_ONITEMLABEL, true},
        {"check box", wxTREE_HITTEST_ONITEMSTATEICON, true},
        {"picture", wxTREE_HITTEST_ONITEMICON, true},
        {"expand button", wxTREE_HITTEST_ONITEMBUTTON, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!TipAt(m_file, Right() + 20, c.wxHitFlag).empty(), c.tip) << c.name;
    // The empty part of the row, right of the text.
    wxRect row;
    // The whole row's rectangle, not just the label's, so a point inside the row but right of the
    // text can be chosen.
    m_tree->GetBoundingRect(m_folder, row, false);
    std::wstring text;
    m_tree->GetItemRecord(m_folder)->nTextRight = Right() + 20;
    // Tool 10001 is the second row's. The point is two pixels inside the right edge, at the row's
    // vertical middle. The text end is past the edge, so only the cursor's place can refuse the
    // tip.
    m_tree->OnToolTipText(10001, wxPoint(Right() - 2, row.y + row.height / 2), text);
    EXPECT_TRUE(text.empty());
    // Tool id 0 asks for nothing.
    EXPECT_EQ(m_tree->OnToolTipText(0, PointOn(m_file, wxTREE_HITTEST_ONITEMLABEL), text), 1);
    EXPECT_TRUE(text.empty());
}

// The parent gets a notice before each tip, and its reply decides: m_tipReply 1 suppresses the
// tip, 0 lets it show.
TEST_F(TipsTest, ParentCanVetoTheTip)
{
    m_tipReply = 1;
    EXPECT_TRUE(TipAt(m_file, Right() + 20).empty());
    // Exactly one notice per tip request. Its item is the hovered item and its value is the row
    // tooltip object's address.
    auto asked = NoticesOf(WM_XHTMLTREE_DISPLAY_TOOLTIP);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].item, m_file);
    EXPECT_EQ(asked[0].value, reinterpret_cast<LPARAM>(m_tree->GetRowToolTip()));
    m_tipReply = 0;
    EXPECT_FALSE(TipAt(m_file, Right() + 20).empty());
}

// One tool per whole visible row. The client height is rows * h + h / 2, so the half row at the
// bottom gets no tool. With h = 20 and 12 rows the frame's client area is 250 pixels high, and
// tools 10000 to 10011 exist.
TEST_F(TipsTest, RowToolsFollowTheWindowSize)
{
    CRowToolTip* tip = m_tree->GetRowToolTip();
    ASSERT_NE(tip, nullptr);
    wxRect row;
    m_tree->GetBoundingRect(m_file, row, false);
    const int h = row.height;
    struct Case {
        int rows;
    };
    for (const Case c : {Case{12}, Case{20}}) {
        // The tree is repainted after the resize, because the tools are checked after that paint.
        m_frame->SetClientSize(300, c.rows * h + h / 2);
        m_frame->Refresh();
        m_frame->Update();
        Pump();
        m_tree->Refresh();
        m_tree->Update();
        Pump();
        EXPECT_EQ(tip->GetToolCount(), c.rows);
        EXPECT_TRUE(tip->HasTool(10000 + c.rows - 1));
        EXPECT_FALSE(tip->HasTool(10000 + c.rows));
        // Tool 10001 covers the second row: it starts at y = h, spans the full client width, and
        // is one pixel shorter than the row.
        EXPECT_EQ(tip->GetToolRect(10001), wxRect(0, h, m_tree->GetClientSize().x, h - 1));
        EXPECT_FALSE(NoticesOf(WM_XHTMLTREE_INIT_TOOLTIP).empty());
    }
}

// The default tip width is three quarters of the tree's width, or half the parent's width for a
// narrow tree. A 200-wide tree in a 500-wide panel gets 250, and a 300-wide one gets 225 (300 * 3
// / 4).
TEST_F(TipsTest, DefaultTipWidth)
{
    m_frame->SetClientSize(300, 200);
    // Integer division: the width is rounded down after multiplying by 3.
    EXPECT_EQ(m_tree->DefaultTipWidth(), m_tree->GetSize().x * 3 / 4);
    // A narrow tree inside a wide parent: half the parent.
    auto* panel = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(500, 300));
    auto* narrow = new CXHtmlTree(panel, wxID_ANY, wxPoint(0, 0), wxSize(200, 300));
    EXPECT_EQ(narrow->DefaultTipWidth(), 250);
    auto* wide = new CXHtmlTree(panel, wxID_ANY, wxPoint(0, 0), wxSize(300, 300));
    EXPECT_EQ(wide->DefaultTipWidth(), 225);
    // A shown tip is broken into lines no wider than the maximum.
    CRowToolTip tip(m_tree);
    // At 60 pixels the four words cannot fit on one line.
    tip.SetMaxTipWidth(60);
    tip.Show(L"alpha beta gamma delta");
    // The shown text stays as given, while the wrapped text holds at least one line break. Hide
    // clears the shown text.
    EXPECT_EQ(tip.GetShownText(), L"alpha beta gamma delta");
    EXPECT_NE(tip.GetWrappedText().find(L'\n'), std::wstring::npos);
    tip.Hide();
    EXPECT_TRUE(tip.GetShownText().empty());
}

// Uses the same fixture, so one file item and one folder item are in place and already painted.
class PaintTest : public TipsTest {};

// DrawItemText returns where the text ends, records that end on the item, paints the highlight
// behind the text and leaves the rest of the rectangle filled. An empty text returns 0 without
// touching the recorded end, and a zero-width rectangle returns 0.
TEST_F(PaintTest, DrawItemTextColoursAndTextEnd)
{
    // 24 bits per pixel, so the colours read back from the image match the ones painted.
    wxBitmap bmp(300, 20, 24);
    wxMemoryDC dc(bmp);
    const wxColour fg(255, 255, 255), hi(0, 0, 200), fill(240, 240, 240);
    const wxRect rect(10, 0, 280, 20);
    const int right = m_tree->DrawItemText(dc, m_folder, L"Inbox.mbox (12)", fg, hi, fill, rect);
    // The end lies after the rectangle's left edge plus some text width, and before its right edge
    // at 10 + 280 = 290.
    EXPECT_GT(right, 10 + 20);
    EXPECT_LT(right, 290);
    EXPECT_EQ(m_tree->GetItemRecord(m_folder)->nTextRight, right);
    // The bitmap is deselected before ConvertToImage, as wxMemoryDC keeps it selected until then.
    dc.SelectObject(wxNullBitmap);
    wxImage img = bmp.ConvertToImage();
    auto colourAt = [&](int x, int y) { return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)); };
    // One pixel inside the rectangle's top-left corner, which is behind the text.
    EXPECT_EQ(colourAt(11, 1), hi);          // behind the text, highlighted
    EXPECT_EQ(colourAt(right + 5, 10), fill);  // the rest of the row keeps the fill
    // An empty text fills the rectangle and keeps the recorded end.
    wxMemoryDC dc2(bmp);
    EXPECT_EQ(m_tree->DrawItemText(dc2, m_folder, L"", fg, hi, fill, rect), 0);
    EXPECT_EQ(m_tree->GetItemRecord(m_folder)->nTextRight, right);
    // An empty rectangle draws nothing.
    EXPECT_EQ(m_tree->DrawItemText(dc2, m_folder, L"x", fg, hi, fill, wxRect(0, 0, 0, 20)), 0);
}

// 3000 file items, each expanded with one folder child, add 6000 rows. Freeze and Thaw stop the
// tree repainting after each insert.
TEST_F(PaintTest, ScrolledFarDownTheRowsOnScreenArePaintedAndNoOthers)
{
    // Many rows, the view scrolled to the last one: painting finds the rows on screen without walking the
    // others, and paints those (their text ends are recorded) and none above.
    std::vector<wxTreeItemId> folders;
    m_tree->Freeze();
    for (int i = 0; i < 3000; ++i) {
        const wxTreeItemId file = m_tree->InsertTreeItem(L"/m/box" + std::to_wstring(i) + L".mbox", 1, 1);
        // kTviFirst puts the folder first under its file, and ExpandItem makes it a visible row.
        folders.push_back(m_tree->InsertTreeItem(L"box (2)", 0, 0, file, kTviFirst));
        m_tree->ExpandItem(file, kTveExpand);
    }
    m_tree->Thaw();
    Pump();
    m_tree->EnsureVisible(folders.back());
    Pump();
    m_tree->Refresh();
    m_tree->Update();
    Pump();
    // The last folder and the one three from the end are five rows apart (folder 2997 to folder
    // 2999), so both fit on screen after scrolling to the last.
    for (const wxTreeItemId& item : {folders.back(), folders[folders.size() - 3]}) {
        wxRect row;
        ASSERT_TRUE(m_tree->GetBoundingRect(item, row, true));
        EXPECT_GT(row.y, 0);
        EXPECT_LT(row.y, m_tree->GetClientSize().y);
        EXPECT_GE(m_tree->GetItemRecord(item)->nTextRight, row.x) << "a row on screen was not painted";
    }
    // Folder 1500 is far above the view. An end of 0 means no paint ever recorded one for it.
    EXPECT_EQ(m_tree->GetItemRecord(folders[folders.size() / 2])->nTextRight, 0) << "a row off screen was painted";
}

// With the tree's font made bold, the same text still ends at the same place, so item texts are
// drawn at normal weight.
TEST_F(PaintTest, BoldWindowFontIsDrawnAtNormalWeight)
{
    wxBitmap bmp(400, 30, 24);
    wxMemoryDC dc(bmp);
    const wxRect rect(0, 0, 400, 30);
    const std::wstring text = L"/home/u/mail/Inbox.mbox";
    const int normal = m_tree->DrawItemText(dc, m_file, text, *wxBLACK, *wxWHITE, *wxWHITE, rect);
    // Both draws use the same DC and rectangle, so only the window font differs.
    m_tree->SetFont(m_tree->GetFont().Bold());
    const int bold = m_tree->DrawItemText(dc, m_file, text, *wxBLACK, *wxWHITE, *wxWHITE, rect);
    EXPECT_EQ(bold, normal);
}

// The colours come from the system settings at creation and again after a system colour change.
// The window background then matches the tree's own background colour.
TEST_F(PaintTest, SystemColoursLoaded)
{
    EXPECT_EQ(m_tree->GetBackgroundColor(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    EXPECT_EQ(m_tree->GetHighlightTextColor(), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    // Sent through the event handler, as the system would, so the handler reloads the colours.
    wxSysColourChangedEvent event;
    m_tree->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(m_tree->GetTextColor(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    EXPECT_EQ(m_tree->GetBackgroundColour(), m_tree->GetBackgroundColor());
}

}  // namespace
}  // namespace vt::test
