#include "app/mailbox_tree_items.h"

#include "foldertree/xhtml_tree.h"
#include "mailbox/mail_header.h"
#include "os/file_system.h"
#include "os/text_convert.h"

namespace vt {

std::wstring MailboxFolderText(const std::wstring& path, std::uint64_t mailCount)
{
    return GetFileNameFromPath(path) + L"(" + std::to_wstring(mailCount) + L")";
}

std::uint64_t MailCountOf(const CMboxFile& reader)
{
    return reader.m_offsets.empty() ? 0 : reader.m_offsets.size() - 1;
}

wxTreeItemId InsertMailboxFileItem(CXHtmlTree& tree, const std::wstring& path, int image, int fileIndex)
{
    const wxTreeItemId item = tree.InsertTreeItem(path, image, image, kTviRoot, kTviLast);
    if (item.IsOk()) {
        tree.SetItemDataValue(item, fileIndex);
        tree.SetItemChecked(item, 1);
    }
    return item;
}

wxTreeItemId InsertMailboxFolderItem(CXHtmlTree& tree, const wxTreeItemId& fileItem, const std::wstring& path,
                                     std::uint64_t mailCount, int fileIndex)
{
    const wxTreeItemId item = tree.InsertTreeItem(MailboxFolderText(path, mailCount), 0, 0, fileItem, kTviFirst);
    if (item.IsOk()) {
        tree.SetItemDataValue(item, fileIndex);
        tree.SetItemChecked(item, 1);
        tree.ExpandItem(fileItem, kTveExpand);
    }
    return item;
}

void WorkOutImmFlags(const std::wstring& path, CMboxFile& reader, unsigned char& isImm,
                     unsigned char& hasAttachmentsFolder)
{
    const bool imm = path.size() >= 4 ? path.compare(path.size() - 4, 4, L".imm") == 0 : path == L".imm";
    if (!imm) {
        isImm = 0;
        hasAttachmentsFolder = 0;
        return;
    }
    isImm = 1;
    const auto sep = path.find_last_of(kPathSeparator);
    const std::wstring folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
    reader.m_attachmentsFolder = folder + kPathSeparator + L"Attachments" + kPathSeparator;
    hasAttachmentsFolder = FileExists(reader.m_attachmentsFolder) ? 1 : 0;
}

}  // namespace vt
