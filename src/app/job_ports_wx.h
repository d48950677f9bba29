// The window side of the jobs' ports: the folder tree, the mail grid and the preview viewer of the main window.
#pragma once

#include "jobs/job_context.h"
#include "jobs/job_ports.h"

namespace vt {

class CVelmoraGridCtrl;
class CVelmoraStaticViewer;
class CXHtmlTree;

/// The folder tree control, as the jobs build and read it; its calls hand over to the UI thread themselves.
/// Any thread.
class CFolderTreePortWx : public IFolderTreePort {
public:
    using Item = IFolderTreePort::Item;
    explicit CFolderTreePortWx(CXHtmlTree* tree) : m_tree(tree) {}
    int GetCount() override;
    Item FirstCheckedItem() override;
    Item NextCheckedItem(Item item) override;
    Item InsertItem(const std::wstring& text, int image, Item parent) override;
    void SetItemData(Item item, LPARAM data) override;
    LPARAM GetItemData(Item item) override;
    void SetItemChecked(Item item, bool checked) override;
    void ExpandItem(Item item) override;
    void RemoveAllItems() override;
    Item GetParentItem(Item item) override;
    std::wstring GetItemText(Item item) override;
    /// All of them in one hand-over to the UI thread.
    void InsertFileItems(std::vector<FileItems>& files) override;

private:
    CXHtmlTree* m_tree;
};

/// The mail grid. Any thread.
class CMailGridPortWx : public IMailGridPort {
public:
    explicit CMailGridPortWx(CVelmoraGridCtrl* grid) : m_grid(grid) {}
    void RemoveAll() override;
    int AddRows(std::vector<MailRow> rows) override;
    int GetRowCount() override;
    bool GetRowData(int id, LPARAM& data) override;
    void Invalidate() override;

private:
    CVelmoraGridCtrl* m_grid;
};

/// The preview viewer, reset by the jobs that start a new display. Any thread (handed to the UI thread).
class CPreviewPortWx : public IPreviewPort {
public:
    explicit CPreviewPortWx(CVelmoraStaticViewer* viewer) : m_viewer(viewer) {}
    void ResetPreview() override;

private:
    CVelmoraStaticViewer* m_viewer;
};

/// The ports of the main window's tree, grid and viewer and the job context over them, kept alive with one job
/// (CMainFrame::NewJobSite builds it on the UI thread; the job's thread reads it).
struct CFrameJobSite {
    CFrameJobSite(CMessageTarget* frame, MailboxModel* model, CXHtmlTree* treeCtrl, CVelmoraGridCtrl* gridCtrl,
                  CVelmoraStaticViewer* viewerCtrl, std::wstring tempWorkFolder)
        : tree(treeCtrl), grid(gridCtrl), viewer(viewerCtrl),
          ctx{frame, model, &tree, &grid, &viewer, std::move(tempWorkFolder)}
    {
    }
    CFrameJobSite(const CFrameJobSite&) = delete;  // the context points at the ports beside it
    CFrameJobSite& operator=(const CFrameJobSite&) = delete;

    CFolderTreePortWx tree;
    CMailGridPortWx grid;
    CPreviewPortWx viewer;
    JobContext ctx;
};

}  // namespace vt
