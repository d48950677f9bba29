#include "app/job_ports_wx.h"

#include "app/file_type_icons.h"
#include "app/grid_ctrl.h"
#include "app/static_viewer.h"
#include "foldertree/xhtml_tree.h"
#include "os/ui_thread.h"

#include <chrono>
#include <thread>

namespace vt {

namespace {
constexpr int kCheckedStateImage = 2;  ///< the tree's picture of a checked box
/// The longest the UI thread inserts file items in one hand-over.
constexpr auto kInsertSlice = std::chrono::milliseconds(20);
constexpr auto kSlicePause = std::chrono::milliseconds(1);
}  // namespace

// ---- Folder tree --------------------------------------------------------------------------------------------

int CFolderTreePortWx::GetCount()
{
    return m_tree ? static_cast<int>(m_tree->GetTreeItemCount()) : 0;
}

IFolderTreePort::Item CFolderTreePortWx::FirstCheckedItem()
{
    return m_tree ? ItemToLParam(m_tree->FirstCheckedItem()) : 0;
}

IFolderTreePort::Item CFolderTreePortWx::NextCheckedItem(Item item)
{
    return m_tree ? ItemToLParam(m_tree->NextCheckedItem(ItemFromLParam(item))) : 0;
}

IFolderTreePort::Item CFolderTreePortWx::InsertItem(const std::wstring& text, int image, Item parent)
{
    if (!m_tree)
        return 0;
    const wxTreeItemId item = parent == 0 ? m_tree->InsertTreeItem(text, image, image, kTviRoot, kTviLast)
                                          : m_tree->InsertTreeItem(text, image, image, ItemFromLParam(parent),
                                                                   kTviFirst);
    return item.IsOk() ? ItemToLParam(item) : 0;
}

void CFolderTreePortWx::SetItemData(Item item, LPARAM data)
{
    if (m_tree && item)
        m_tree->SetItemDataValue(ItemFromLParam(item), data);
}

LPARAM CFolderTreePortWx::GetItemData(Item item)
{
    return m_tree && item ? m_tree->GetItemDataValue(ItemFromLParam(item)) : 0;
}

void CFolderTreePortWx::SetItemChecked(Item item, bool checked)
{
    if (m_tree && item)
        m_tree->SetItemChecked(ItemFromLParam(item), checked ? 1 : 0);
}

void CFolderTreePortWx::ExpandItem(Item item)
{
    if (m_tree && item)
        m_tree->ExpandItem(ItemFromLParam(item), kTveExpand);
}

void CFolderTreePortWx::RemoveAllItems()
{
    if (m_tree)
        m_tree->RemoveAllItems();
}

IFolderTreePort::Item CFolderTreePortWx::GetParentItem(Item item)
{
    if (!m_tree || !item)
        return 0;
    const wxTreeItemId parent = m_tree->GetParentTreeItem(ItemFromLParam(item));
    return parent.IsOk() ? ItemToLParam(parent) : 0;
}

std::wstring CFolderTreePortWx::GetItemText(Item item)
{
    return m_tree && item ? m_tree->GetItemPlainText(ItemFromLParam(item)) : std::wstring();
}

void CFolderTreePortWx::InsertFileItems(std::vector<FileItems>& files)
{
    if (!m_tree)
        return;
    // On the UI thread the tree's calls run at once, so the whole batch costs one hand-over and one layout. The
    // items come in with their data and with the checked box they are given next, so that checking them changes
    // no picture.
    auto insert = [this](const std::wstring& text, int image, const wxTreeItemId& parent,
                         const wxTreeItemId& after, LPARAM data) {
        XHTMLTREEINSERT in;
        in.hParent = parent;
        in.hInsertAfter = after;
        in.mask = kTvifText | kTvifImage | kTvifSelectedImage | kTvifState | kTvifParam;
        in.text = text;
        in.iImage = in.iSelectedImage = image;
        in.state = static_cast<unsigned>(kCheckedStateImage) << 12;
        in.stateMask = kTvisStateImageMask;
        in.lParam = data;
        const wxTreeItemId item = m_tree->InsertItemWithData(in);
        if (item.IsOk())
            m_tree->SetItemChecked(item, 1);
        return item;
    };
    // Each hand-over inserts files for a slice of time only (the toolkit measures every item's text as it comes
    // in); the window handles its other events before the next one.
    std::size_t next = 0;
    while (next < files.size()) {
        const bool ran = CUiThread::Call([&] {
            m_tree->DeferLayout();
            const auto until = std::chrono::steady_clock::now() + kInsertSlice;
            do {
                FileItems& f = files[next++];
                if (f.fileItem == 0) {
                    const wxTreeItemId item = insert(f.fileText, f.fileImage, kTviRoot, kTviLast, f.data);
                    f.fileItem = item.IsOk() ? ItemToLParam(item) : 0;
                }
                if (!f.withFolder || f.fileItem == 0)
                    continue;
                insert(f.folderText, f.folderImage, ItemFromLParam(f.fileItem), kTviFirst, f.data);
                m_tree->ExpandItem(ItemFromLParam(f.fileItem), kTveExpand);
            } while (next < files.size() && std::chrono::steady_clock::now() < until);
            return true;
        });
        if (!ran)
            break;  // no UI thread takes calls any more (the window is closing)
        // The toolkit's event queue runs every call that arrives while it is being emptied: a moment's pause
        // lets the window paint, run its timers and take input before the next slice.
        if (next < files.size() && !CUiThread::IsUiThread())
            std::this_thread::sleep_for(kSlicePause);
    }
}

// ---- Mail grid ----------------------------------------------------------------------------------------------

void CMailGridPortWx::RemoveAll()
{
    if (m_grid)
        m_grid->RemoveAll();
}

int CMailGridPortWx::AddRows(std::vector<MailRow> rows)
{
    return m_grid ? m_grid->AddMailRows(std::move(rows)) : 0;
}

int CMailGridPortWx::GetRowCount()
{
    return m_grid ? m_grid->GetRowCount() : 0;
}

bool CMailGridPortWx::GetRowData(int id, LPARAM& data)
{
    return m_grid && m_grid->GetRowData(id, data);
}

void CMailGridPortWx::Invalidate()
{
    if (m_grid)
        m_grid->AdjustLayout();
}

// ---- Preview viewer -----------------------------------------------------------------------------------------

void CPreviewPortWx::ResetPreview()
{
    CUiThread::Call([this] {
        if (m_viewer)
            m_viewer->ResetPreview();
    });
}

void CPreviewPortWx::ShowHeader(const PreviewHeader& header)
{
    CUiThread::Call([&] {
        if (!m_viewer)
            return;
        if (!header.attachmentsLabel.empty())
            m_viewer->m_strAttachmentsLabel = header.attachmentsLabel;
        CUseShGetFileInfo icons;
        wxListCtrl* list = m_viewer->m_wndAttachmentList;
        for (const std::wstring& name : header.attachmentNames)
            list->InsertItem(list->GetItemCount(), wxString(name), icons.GetIconIndex(name, true));
        if (header.textsRead) {
            m_viewer->m_strSubject = header.subject;
            m_viewer->m_strFrom = header.from;
            m_viewer->m_strTo = header.to;
            m_viewer->m_strDate = header.date;
        }
        m_viewer->Refresh();
    });
}

}  // namespace vt
