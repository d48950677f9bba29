// The attachments of a mail item: their collection, their file names and writing them to files.
#pragma once

#include <memory>
#include <string>

namespace vt::rdo {

namespace detail {
struct ItemState;
}

/// One attachment of an item. A null object (no attachment) does nothing and yields empty text or 0.
/// Any thread, one at a time per session.
class AttachmentObject {
public:
    AttachmentObject() = default;
    AttachmentObject(std::shared_ptr<detail::ItemState> item, std::size_t index);
    bool IsNull() const { return !m_item; }

    /// The attachment's file name (long name, else short name, else display name) reduced to a safe plain file
    /// name (SafeLeafName): no directory parts, never "." or "..", no device name, short enough to write. An
    /// attachment whose name is unusable is "attachment" and its number, so that two of them stay apart; an
    /// attached mail's name ends in ".msg". Empty for a null object.
    std::wstring GetAttachmentFileName() const;
    /// Writes the attachment to a new file at `path`, its last component made safe (SafeLeafName): the bytes, or
    /// for an attached mail an Outlook item file. The file is created exclusively and never through a link; when
    /// the name is taken (by a file, a folder or a link), the first free NumberedName is used instead.
    /// `written` (when given) receives the path written. Refused (0) when the path has a ".." component or
    /// no usable last component. 1 on success.
    int WriteToFile(const std::wstring& path, std::wstring* written = nullptr) const;
    /// Writes the attachment into `folder` under `fileName` reduced to its plain file name (directory parts
    /// dropped), so that a name taken from a mail never leaves the folder. 1 on success.
    int WriteToFile(const std::wstring& folder, const std::wstring& fileName) const;
    /// True when the attachment is an attached mail (an embedded message).
    bool IsEmbeddedMessage() const;

private:
    std::shared_ptr<detail::ItemState> m_item;
    std::size_t m_index = 0;
};

/// The attachments of one item, counted from 1.
class AttachmentCollection {
public:
    AttachmentCollection() = default;
    explicit AttachmentCollection(std::shared_ptr<detail::ItemState> item) : m_item(std::move(item)) {}
    bool IsNull() const { return !m_item; }

    int GetEntryCount() const;
    /// Attachment `index` (1 to GetEntryCount()); null outside that range.
    AttachmentObject GetEntry(int index) const;

private:
    std::shared_ptr<detail::ItemState> m_item;
};

}  // namespace vt::rdo
