// Test set-up for the folder tree: the toolkit started once per test program, a shown frame holding the tree.
#pragma once

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/imaglist.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foldertree/xhtml_tree.h"
#include "os/message_target.h"

namespace vt::test {

/// Runs the toolkit's pending work: events, hand-overs and idle-time layout (UI thread).
void Pump(int rounds = 3);

/// Records the messages a tree sends to a window handle.
class CRecordingTarget : public CMessageTarget {
public:
    struct Message {
        unsigned msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({msg, wParam, lParam});
        return 1;
    }
    std::vector<Message> messages;
};

/// A notice the tree sent to its parent.
struct Notice {
    wxEventType type;
    wxTreeItemId item;
    LPARAM value;
};

/// A shown frame with the folder tree set up as the "Folder List" pane sets it up.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// The window style the tree is made with.
    virtual long TreeStyle() const { return kFolderTreeStyle; }

    /// Inserts a file item (checked) and, when `folderText` is not empty, its folder item (checked), then expands
    /// the file item, as the scan does. Returns {file, folder}.
    std::pair<wxTreeItemId, wxTreeItemId> AddFile(const std::wstring& path, const std::wstring& folderText);

    /// A client point on the item's row whose hit test gives `wxHitFlag` (wxTREE_HITTEST_*).
    wxPoint PointOn(const wxTreeItemId& item, int wxHitFlag);
    /// Sends a mouse event of `type` at `pt` to the tree.
    void Mouse(wxEventType type, const wxPoint& pt);
    /// Sends a key-down event (and, when not consumed, the character event) to the tree.
    void Key(int keyCode);
    /// Sends only the character event.
    void Char(int keyCode);
    std::vector<Notice> NoticesOf(wxEventType type) const;

    wxFrame* m_frame = nullptr;
    CXHtmlTree* m_tree = nullptr;
    std::unique_ptr<wxImageList> m_images;
    CRecordingTarget m_frameTarget;
    CRecordingTarget m_mainTarget;
    std::vector<Notice> m_notices;
    int m_parentSelChanged = 0;
    LRESULT m_tipReply = 0;
};

/// Two mailbox files, each a file item with its folder item, with the notices of their setting-up dropped.
class TwoFileTreeTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        std::tie(m_f1, m_d1) = AddFile(L"/home/u/mail/Inbox.mbox", L"Inbox.mbox (12)");
        std::tie(m_f2, m_d2) = AddFile(L"/home/u/mail/Sent.mbox", L"Sent.mbox (3)");
        Pump();
        m_notices.clear();
    }
    wxTreeItemId m_f1, m_d1, m_f2, m_d2;
};

}  // namespace vt::test
