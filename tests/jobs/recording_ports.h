// Stand-ins for the folder tree, the mail grid and the preview viewer that record what a job does to them.
#pragma once

#include "job_test_util.h"

#include "jobs/job_messages.h"
#include "jobs/job_ports.h"
#include "jobs/job_context.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

/// A tree kept as a list of items; item n (1-based) is element n - 1. Any thread.
class CRecordingTree : public IFolderTreePort {
public:
    struct Node {
        std::wstring text;
        int image = -1;
        Item parent = 0;
        LPARAM data = 0;
        bool checked = false;
        bool expanded = false;
        bool firstChild = false;
    };

    Item InsertItem(const std::wstring& text, int image, Item parent) override
    {
        std::lock_guard lock(m_mutex);
        m_nodes.push_back(Node{text, image, parent, 0, false, false, parent != 0});
        return static_cast<Item>(m_nodes.size());
    }
    void SetItemData(Item item, LPARAM data) override { With(item, [&](Node& n) { n.data = data; }); }
    LPARAM GetItemData(Item item) override
    {
        LPARAM data = 0;
        With(item, [&](Node& n) { data = n.data; });
        return data;
    }
    void SetItemChecked(Item item, bool checked) override { With(item, [&](Node& n) { n.checked = checked; }); }
    void ExpandItem(Item item) override { With(item, [&](Node& n) { n.expanded = true; }); }
    void RemoveAllItems() override
    {
        std::lock_guard lock(m_mutex);
        m_nodes.clear();
    }
    Item GetParentItem(Item item) override
    {
        Item parent = 0;
        With(item, [&](Node& n) { parent = n.parent; });
        return parent;
    }
    std::wstring GetItemText(Item item) override
    {
        std::wstring text;
        With(item, [&](Node& n) { text = n.text; });
        return text;
    }

    int GetCount() override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_nodes.size());
    }
    /// The checked items in the order they were inserted (the scan's tree order).
    Item FirstCheckedItem() override { return NextCheckedItem(0); }
    Item NextCheckedItem(Item item) override
    {
        std::lock_guard lock(m_mutex);
        for (auto i = static_cast<std::size_t>(item < 0 ? 0 : item); i < m_nodes.size(); ++i)
            if (m_nodes[i].checked)
                return static_cast<Item>(i + 1);
        return 0;
    }

    std::vector<Node> Nodes() const
    {
        std::lock_guard lock(m_mutex);
        return m_nodes;
    }

private:
    template <class F>
    void With(Item item, F f)
    {
        std::lock_guard lock(m_mutex);
        if (item >= 1 && static_cast<std::size_t>(item) <= m_nodes.size())
            f(m_nodes[static_cast<std::size_t>(item) - 1]);
    }

    mutable std::mutex m_mutex;
    std::vector<Node> m_nodes;
};

/// A grid kept as a list of rows in the order they came (no sorting). Any thread.
class CRecordingGrid : public IMailGridPort {
public:
    void RemoveAll() override
    {
        std::lock_guard lock(m_mutex);
        m_rows.clear();
    }
    /// Runs before each batch is added, with the batch's number from 1 (a test makes the grid fail here). Set it
    /// before the job starts.
    std::function<void(int batch)> onAddRows;

    int AddRows(std::vector<MailRow> rows) override
    {
        if (onAddRows)
            onAddRows(Batches() + 1);
        std::lock_guard lock(m_mutex);
        ++m_batches;
        for (auto& r : rows)
            m_rows.push_back(std::move(r));
        return static_cast<int>(m_rows.size());
    }
    int GetRowCount() override
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_rows.size());
    }
    bool GetRowData(int id, LPARAM& data) override
    {
        std::lock_guard lock(m_mutex);
        if (id < 0 || static_cast<std::size_t>(id) >= m_rows.size())
            return false;
        data = m_rows[static_cast<std::size_t>(id)].mailIndex;
        return true;
    }
    void Invalidate() override {}

    std::vector<MailRow> Rows() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    int Batches() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<MailRow> m_rows;
    int m_batches = 0;
};

/// The viewer's header band and list. Any thread.
class CRecordingViewer : public IPreviewPort {
public:
    void ResetPreview() override
    {
        std::lock_guard lock(m_mutex);
        label.clear();
        names.clear();
        subject.clear();
        from.clear();
        to.clear();
        date.clear();
        ++resets;
    }
    /// Runs before each header is shown (a test makes the viewer fail here). Set it before the job starts.
    std::function<void()> onShowHeader;

    /// What the frame does with the header band a preview hands it.
    void ShowHeader(const PreviewHeader& header)
    {
        if (onShowHeader)
            onShowHeader();
        std::lock_guard lock(m_mutex);
        if (!header.attachmentsLabel.empty())
            label = header.attachmentsLabel;
        names.insert(names.end(), header.attachmentNames.begin(), header.attachmentNames.end());
        if (!header.textsRead)
            return;
        subject = header.subject;
        from = header.from;
        to = header.to;
        date = header.date;
        ++headers;
    }

    std::mutex m_mutex;
    std::wstring label, subject, from, to, date;
    std::vector<std::wstring> names;
    int resets = 0;
    int headers = 0;
};

/// The frame as far as a preview reaches it: records every message, and a preview's navigation also shows its
/// header band on `viewer` and keeps its page, as the window's frame does. Any thread.
class CPreviewFrame : public CRecordingTarget {
public:
    explicit CPreviewFrame(CRecordingViewer& viewer) : m_viewer(viewer) {}

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_NAVIGATE_PREVIEW && wParam) {
            const auto& shown = *reinterpret_cast<const PreviewShown*>(wParam);
            m_viewer.ShowHeader(shown.header);
            std::lock_guard lock(m_mutex);
            m_page = shown.page;
        }
        return CRecordingTarget::OnMessage(msg, wParam, lParam);
    }
    /// The page of the last preview shown.
    std::string Page() const
    {
        std::lock_guard lock(m_mutex);
        return m_page;
    }

private:
    CRecordingViewer& m_viewer;
    mutable std::mutex m_mutex;
    std::string m_page;
};

/// The context a job reads, over a test's model and stand-ins (those not given stay null).
inline JobContext MakeJobContext(CMessageTarget* frame, MailboxModel& model, IFolderTreePort* tree,
                                 IMailGridPort* grid = nullptr, IPreviewPort* viewer = nullptr,
                                 std::wstring tempWorkFolder = {})
{
    JobContext ctx;
    ctx.frame = frame;
    ctx.model = &model;
    ctx.tree = tree;
    ctx.grid = grid;
    ctx.viewer = viewer;
    ctx.tempWorkFolder = std::move(tempWorkFolder);
    return ctx;
}

}  // namespace vt::test
