// The windows a job works on, as the jobs see them: the folder tree, the mail grid and the preview viewer.
#pragma once

#include "mailbox/mail_header.h"
#include "os/message_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

/// The folder tree, as the scan builds it and as the listing, the preview and the save walk read it. Every call
/// may come from any thread; the window's side carries it out on the UI thread while the caller waits.
class IFolderTreePort {
public:
    /// An item of the tree as a number (the tree's own item id); 0 is no item.
    using Item = LPARAM;

    /// The items of one scanned mailbox file: a checked top-level file item and, when the file opened, a checked
    /// folder item as its first child, both with the file's item data; the file item is then expanded.
    struct FileItems {
        Item fileItem = 0;  ///< 0: the file item is inserted first (and this is set to it); else it is in already
        std::wstring fileText;
        int fileImage = 0;
        LPARAM data = 0;
        bool withFolder = false;
        std::wstring folderText;
        int folderImage = 0;
    };

    virtual ~IFolderTreePort() = default;
    /// Inserts an item with `image` as both its images: a top-level item after the last one when `parent` is 0,
    /// else the first child of `parent`. 0 on failure.
    virtual Item InsertItem(const std::wstring& text, int image, Item parent) = 0;
    virtual void SetItemData(Item item, LPARAM data) = 0;
    virtual LPARAM GetItemData(Item item) = 0;
    virtual void SetItemChecked(Item item, bool checked) = 0;
    virtual void ExpandItem(Item item) = 0;
    virtual void RemoveAllItems() = 0;
    /// The parent item; 0 for a top-level item.
    virtual Item GetParentItem(Item item) = 0;
    virtual std::wstring GetItemText(Item item) = 0;
    /// The number of items; the checked items in tree order (0 after the last).
    virtual int GetCount() = 0;
    virtual Item FirstCheckedItem() = 0;
    virtual Item NextCheckedItem(Item item) = 0;
    /// Inserts the items of every element of `files` in order, with the calls above; the window's side does it in
    /// a few hand-overs to the UI thread, each short enough to keep the window responsive.
    virtual void InsertFileItems(std::vector<FileItems>& files)
    {
        for (FileItems& f : files) {
            if (f.fileItem == 0) {
                f.fileItem = InsertItem(f.fileText, f.fileImage, 0);
                SetItemData(f.fileItem, f.data);
                SetItemChecked(f.fileItem, true);
            }
            if (!f.withFolder)
                continue;
            const Item folder = InsertItem(f.folderText, f.folderImage, f.fileItem);
            SetItemData(folder, f.data);
            SetItemChecked(folder, true);
            ExpandItem(f.fileItem);
        }
    }
};

/// One row for the grid: the mail's columns and its 0-based index in its mailbox (the row's data).
struct MailRow {
    MailHeaderInfo info;
    LPARAM mailIndex = 0;
};

/// The mail grid. Any thread (carried out on the UI thread while the caller waits).
class IMailGridPort {
public:
    virtual ~IMailGridPort() = default;
    virtual void RemoveAll() = 0;
    /// Adds the rows in order (the grid's sort places them); returns the grid's row count afterwards.
    virtual int AddRows(std::vector<MailRow> rows) = 0;
    virtual int GetRowCount() = 0;
    /// The data of the row whose identifier (display position) is `id`; false when there is none.
    virtual bool GetRowData(int id, LPARAM& data) = 0;
    /// Lays the rows out and repaints.
    virtual void Invalidate() = 0;
};

/// What a preview shows in the viewer's header band, read on the worker and handed over whole.
struct PreviewHeader {
    std::wstring attachmentsLabel;              ///< "Attachments: " or empty (the viewer's label is then kept)
    std::vector<std::wstring> attachmentNames;  ///< appended to the attachment list in order
    bool textsRead = false;                     ///< the four texts below were read; else the viewer's stay
    std::wstring subject;
    std::wstring from;
    std::wstring to;
    std::wstring date;
};

/// What one preview hands the window, in one go with the navigation to its ".mht" file: the page rendered for
/// that file and the header band, both from one parse of the mail.
struct PreviewShown {
    std::string page;  ///< UTF-8 HTML
    /// The window sets the label (when not empty), appends the names to the attachment list and sets the four
    /// texts when they were read, then repaints the viewer.
    PreviewHeader header;
};

/// The preview viewer as the jobs that start a new display see it. Any thread (carried out on the UI thread).
class IPreviewPort {
public:
    virtual ~IPreviewPort() = default;
    /// Texts and attachment list emptied.
    virtual void ResetPreview() = 0;
};

}  // namespace vt
