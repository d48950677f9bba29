/*
 * Starts the toolkit once for the test program through a gtest global environment and implements
 * the fixture helpers. Each test's SetUp builds a shown frame holding a configured tree, points
 * the tree's two message handles at recording targets and binds the tree's notice events on the
 * frame so they are appended to m_notices. TearDown destroys the frame and pumps so the deferred
 * deletion runs. The input helpers send made-up mouse and key events straight to the tree's event
 * handler, and PointOn finds its positions by hit testing rather than fixed pixels. Pump has to
 * run after layout changes and before geometry is read.
 */
#include "tree_fixture.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

#include "foldertree/tree_images.h"
#include "os/ui_thread.h"

namespace vt::test {
namespace {

class CTestApp : public wxApp {
public:
    // Nothing more is needed: the tests make their own windows.
    bool OnInit() override { return true; }
};

/// Starts the toolkit once for the whole test program (not while tests are only listed).
/// Without a display the toolkit does not start: the set-up fails with "no display", every test is then skipped,
/// and the tear-down leaves the toolkit alone.
class CToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The instance has to be set before wxEntryStart, which starts the application object set
        // here.
        wxApp::SetInstance(new CTestApp);
        static int argc = 1;
        static char name[] = "foldertree_tests";
        // Static so they outlive SetUp.
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv)) {  // the toolkit deletes the application object then
            // FAIL returns from SetUp with m_entered still false, so TearDown skips the clean-up.
            FAIL() << "no display: the toolkit could not open the display (DISPLAY=\""
                   << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") << "\")";
        }
        m_entered = true;
        // When this fails m_started stays false and TearDown only runs wxEntryCleanup.
        ASSERT_TRUE(wxTheApp->CallOnInit());
        m_started = true;
        // Work handed to the UI thread is posted with CallAfter and runs during later event
        // processing, i.e. inside Pump.
        CUiThread::Install([](std::function<void()> fn) { wxTheApp->CallAfter(fn); });
    }
    void TearDown() override
    {
        // Uninstalling first stops new hand-overs, the pump then runs those already queued, and
        // only after that the application exits and the UI thread is reset.
        if (m_started) {
            CUiThread::Uninstall();
            Pump();
            wxTheApp->OnExit();
            CUiThread::Reset();
        }
        if (m_entered)
            wxEntryCleanup();
    }

private:
    bool m_entered = false;
    bool m_started = false;
};

// Registered during static initialisation; gtest takes ownership of the environment.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CToolkitEnvironment);

}  // namespace

void Pump(int rounds)
{
    // Each round yields, runs events posted with CallAfter and then idle-time work; several rounds
    // let work queued by one round run in the next.
    for (int i = 0; i < rounds; ++i) {
        wxYield();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

void TreeTest::SetUp()
{
    // A fixed position and size gives the tree a client area wide enough for the hit tests of
    // PointOn.
    m_frame = new wxFrame(nullptr, wxID_ANY, "Folder List", wxPoint(0, 0), wxSize(420, 320));
    m_images = CreateFolderTreeImages();
    m_tree = new CXHtmlTree(m_frame, kFolderTreeId, wxDefaultPosition, wxDefaultSize, TreeStyle());
    m_tree->SetImageList(m_images.get());
    // The setters return the tree, so they chain: check boxes and propagation on, images shown,
    // editable.
    m_tree->InitCheckTree(1, 1).EnableCheckPropagation(1).ShowItemImages(1).SetReadOnlyTree(0);
    // The tree's message handles go to recording targets, so tests can read what it sent.
    m_tree->m_hFolderNotifyWnd = &m_frameTarget;
    m_tree->m_hMainWnd = &m_mainTarget;
    auto record = [this](CXHtmlTreeEvent& e) {
        m_notices.push_back({e.GetEventType(), e.GetItem(), e.GetValue()});
        // The tooltip display notice gets m_tipReply as its result, so a test picks the tree's
        // answer before triggering it.
        if (e.GetEventType() == WM_XHTMLTREE_DISPLAY_TOOLTIP)
            e.SetResult(m_tipReply);
    };
    for (const auto* type : {&WM_XHTMLTREE_CHECKBOX_CLICKED, &WM_XHTMLTREE_ITEM_EXPANDED, &WM_XHTMLTREE_DISPLAY_TOOLTIP,
                             &WM_XHTMLTREE_INIT_TOOLTIP})
        m_frame->Bind(*type, record);
    m_frame->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { ++m_parentSelChanged; });
    // Shown and pumped so the tree is laid out before any test looks at it.
    m_frame->Show();
    Pump();
}

void TreeTest::TearDown()
{
    // Destroy only schedules deletion; the pump carries it out, taking the tree with the frame,
    // while m_images is still held by the fixture.
    m_frame->Destroy();
    Pump();
}

std::pair<wxTreeItemId, wxTreeItemId> TreeTest::AddFile(const std::wstring& path, const std::wstring& folderText)
{
    // The file is checked before its folder exists; inserting the unchecked folder unchecks the
    // file, and checking the folder afterwards checks the file again. Expanding comes last, once
    // there is a child.
    wxTreeItemId file = m_tree->InsertTreeItem(path, kTreeImageFile, kTreeImageFile, kTviRoot, kTviLast);
    m_tree->SetItemChecked(file, 1);
    wxTreeItemId folder;
    if (!folderText.empty()) {
        folder = m_tree->InsertTreeItem(folderText, kTreeImageFolder, kTreeImageFolder, file, kTviFirst);
        m_tree->SetItemChecked(folder, 1);
        m_tree->ExpandItem(file, kTveExpand);
    }
    return {file, folder};
}

wxPoint TreeTest::PointOn(const wxTreeItemId& item, int wxHitFlag)
{
    // Pumping first makes the row rectangle reflect the current layout.
    Pump();
    wxRect row;
    EXPECT_TRUE(m_tree->GetBoundingRect(item, row, false));
    const int y = row.y + row.height / 2;
    // Scans the middle of the row from the left edge and takes the first x whose hit test names
    // this item with the flag; on no hit the test fails and (-1, -1) is returned.
    for (int x = 0; x < m_tree->GetClientSize().x; ++x) {
        int flags = 0;
        wxTreeItemId hit = m_tree->HitTest(wxPoint(x, y), flags);
        if (hit == item && (flags & wxHitFlag))
            return wxPoint(x + 2, y);  // a little inside the part
    }
    ADD_FAILURE() << "no point with hit flag " << wxHitFlag;
    return wxPoint(-1, -1);
}

void TreeTest::Mouse(wxEventType type, const wxPoint& pt)
{
    wxMouseEvent event(type);
    event.SetPosition(pt);
    event.SetEventObject(m_tree);
    event.SetId(m_tree->GetId());
    // The button state is set too, so handlers that query it see the left button down.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK)
        event.SetLeftDown(true);
    if (type == wxEVT_RIGHT_DOWN)
        event.SetRightDown(true);
    m_tree->GetEventHandler()->ProcessEvent(event);
}

void TreeTest::Key(int keyCode)
{
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = keyCode;
    down.SetEventObject(m_tree);
    const bool handled = m_tree->GetEventHandler()->ProcessEvent(down);
    // The character event only follows when key-down was not handled or was skipped.
    if (!handled || down.GetSkipped())
        Char(keyCode);
}

void TreeTest::Char(int keyCode)
{
    wxKeyEvent ch(wxEVT_CHAR);
    ch.m_keyCode = keyCode;
    // Only codes below 0x80 get a Unicode character; others get 0.
    ch.m_uniChar = keyCode < 0x80 ? static_cast<wxChar>(keyCode) : 0;
    ch.SetEventObject(m_tree);
    m_tree->GetEventHandler()->ProcessEvent(ch);
}

std::vector<Notice> TreeTest::NoticesOf(wxEventType type) const
{
    // Keeps the notices of one type in the order they arrived.
    std::vector<Notice> result;
    for (const auto& n : m_notices)
        if (n.type == type)
            result.push_back(n);
    return result;
}

}  // namespace vt::test
