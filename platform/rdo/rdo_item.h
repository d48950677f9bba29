// Mail items of a store folder: creating them, importing RFC 822 files into them, committing and discarding.
#pragma once

#include "pst/pst_file.h"
#include "rdo/rdo_attachment.h"

#include <memory>
#include <string>
#include <string_view>

namespace vt::rdo {

namespace detail {
struct FolderRef;
struct ItemState;
}

constexpr int kImportRfc822 = 1024;     ///< `ImportFromFile` type of an RFC 822 (".eml") file
constexpr int kDiscardToDeletedItems = 1;  ///< `DiscardItem`: move to "Deleted Items" (deleted there for good)
constexpr int kDiscardHard = 2;            ///< `DiscardItem`: delete at once
constexpr int kExportRtf = 1;    ///< `ExportToFile`: an RTF document (header lines and the text)
constexpr int kExportHtml = 5;   ///< `ExportToFile`: an HTML page (header block and the body, UTF-8)
constexpr int kExportMsg = 9;    ///< `ExportToFile`: an Outlook item file (".msg") with every property

/// One mail item. Any thread, one at a time per session. A null object does nothing and yields 0.
class MailItemObject {
public:
    MailItemObject() = default;
    explicit MailItemObject(std::shared_ptr<detail::ItemState> state) : m_state(std::move(state)) {}
    bool IsNull() const { return !m_state; }

    /// Fills the item from a mail file (`type` kImportRfc822); a mail that does not parse becomes an item with
    /// its text as the body. 0 when the file cannot be read or the type is another.
    int ImportFromFile(const std::wstring& path, int type = kImportRfc822);
    /// The same for a mail file whose bytes the caller has just written and still holds (`written`, all of them):
    /// those are imported, and the file is not read again. A mail too big to be parsed in memory
    /// (kMailParsedInMemoryBytes) is still read from its file.
    int ImportFromFile(const std::wstring& path, int type, std::string_view written);
    /// TRUE: the item is a sent mail (it does not show as an unsent draft). FALSE: marked unsent.
    int SetAfterImportFlag1(bool value);
    /// TRUE: the item is marked read. FALSE: marked unread.
    int SetAfterImportFlag2(bool value);
    /// Does now, on the calling thread, most of the work of the next CommitItem: for items filled on worker
    /// threads and committed in order on one. Safe beside the store's other calls; anything that changes the
    /// item afterwards undoes it, and CommitItem then does the whole work itself. A very large item is left for
    /// CommitItem to write straight into the store, so that its blocks never wait in memory.
    int PrepareCommit();
    /// Saves the item into its folder (again, replacing the saved one, when it was saved before).
    int CommitItem();
    /// The item leaves its folder: kDiscardToDeletedItems moves it into the store's "Deleted Items" (an item
    /// already there is deleted); kDiscardHard deletes it. An item never committed is only dropped.
    int DiscardItem(int flags = kDiscardToDeletedItems);
    /// Writes the item to `path` as `type` (kExportMsg, kExportRtf, kExportHtml), replacing a file there (a link
    /// there is replaced, not written through); the file appears whole or not at all. 0 for another type or when
    /// writing fails.
    int ExportToFile(const std::wstring& path, int type) const;
    /// What ExportToFile would write, into `bytes` instead of a file: for callers that put many small exports
    /// into one folder from one thread. 0 for another type.
    int ExportToBytes(std::string& bytes, int type) const;
    AttachmentCollection GetAttachmentCollection() const;

    /// What the item holds now (null for a null object); for reading its properties. Valid while this object
    /// (or a copy of it) lives.
    const pst::MessageData* GetMessageData() const;

private:
    /// ExportToFile into `path`, or ExportToBytes into `bytes` when `path` is null.
    int Export(int type, const std::wstring* path, std::string* bytes) const;
    /// ImportFromFile from `path`, or from `written` when it is set.
    int Import(const std::wstring& path, int type, const std::string_view* written);

    std::shared_ptr<detail::ItemState> m_state;
};

/// The items of one folder.
class ItemCollection {
public:
    ItemCollection() = default;
    explicit ItemCollection(std::shared_ptr<detail::FolderRef> folder) : m_folder(std::move(folder)) {}
    bool IsNull() const { return !m_folder; }

    /// A new, empty mail item of this folder; it joins the folder when committed.
    MailItemObject CreateItem();
    /// The number of items saved in the folder.
    int GetCount() const;
    /// Saved item `index` (1 to GetCount()), read back from the store; null outside that range.
    MailItemObject GetItem(int index) const;

private:
    std::shared_ptr<detail::FolderRef> m_folder;
};

}  // namespace vt::rdo
