// Stores opened by a session, their folders and sub-folder collections.
#pragma once

#include "rdo/rdo_item.h"

#include <memory>
#include <string>

namespace vt::rdo {

namespace detail {
struct FolderRef;
struct StoreState;
}

class SubfolderCollection;

/// A folder of an open store. Any thread, one at a time per session. A null object does nothing, yields
/// empty text, null objects and 0.
class FolderObject {
public:
    FolderObject() = default;
    explicit FolderObject(std::shared_ptr<detail::FolderRef> ref) : m_ref(std::move(ref)) {}
    bool IsNull() const { return !m_ref; }

    /// "\\" + store display name, then "\" and the folder names below "Top of Personal Folders"; the session's
    /// `FolderAtPath` accepts it, also extended by "\" and sub-folder names.
    std::wstring GetPathText() const;
    /// The folder's own name ("Top of Personal Folders" for the top folder).
    std::wstring GetName() const;
    SubfolderCollection GetSubfolders() const;
    ItemCollection GetItemCollection() const;
    /// Deletes every item of the folder (not its sub-folders). The Boolean is accepted and has no other effect.
    int PurgeFolder(bool permanently = true);
    /// 0 once the folder's store has failed a write (a full disk) and takes no more items, or is closed.
    int GetStoreWritable() const;

private:
    std::shared_ptr<detail::FolderRef> m_ref;
};

/// The sub-folders of one folder.
class SubfolderCollection {
public:
    SubfolderCollection() = default;
    explicit SubfolderCollection(std::shared_ptr<detail::FolderRef> parent) : m_parent(std::move(parent)) {}
    bool IsNull() const { return !m_parent; }

    /// The sub-folder of that name (letter case ignored for A to Z); null when there is none.
    FolderObject GetEntry(const std::wstring& name) const;
    /// Creates the sub-folder `name`; null when the name is empty or a sub-folder of that name exists.
    FolderObject CreateSubfolder(const std::wstring& name);
    int GetCount() const;

private:
    std::shared_ptr<detail::FolderRef> m_parent;
};

/// One PST store opened by a session.
class PstStoreObject {
public:
    PstStoreObject() = default;
    explicit PstStoreObject(std::shared_ptr<detail::StoreState> store) : m_store(std::move(store)) {}
    bool IsNull() const { return !m_store; }

    /// "Top of Personal Folders".
    FolderObject GetTopFolder() const;
    std::wstring GetDisplayName() const;
    std::wstring GetFilePath() const;

private:
    std::shared_ptr<detail::StoreState> m_store;
};

namespace detail {
/// The folder of `store` below its top folder reached by `names` (empty: the top folder itself); null when absent.
std::shared_ptr<FolderRef> MakeFolderRef(const std::shared_ptr<StoreState>& store, pst::NodeId nid,
                                         std::vector<std::u16string> names);
/// Case-insensitive (A to Z) equality of folder names.
bool SameFolderName(const std::u16string& a, const std::u16string& b);
}  // namespace detail

}  // namespace vt::rdo
