/*
 * Folder handles over an opened PST store: a FolderRef holds the shared store state, a node id and
 * the chain of folder names below the top folder, and FolderObject, SubfolderCollection and
 * PstStoreObject wrap it. Almost every call first checks that the store still has an open file,
 * and returns empty text, a null object or 0 when it has not. Calls that can fail mostly run
 * inside Retry with the store's core, recording a message through SetError. Path text comes from
 * the names kept in the ref, not from the file.
 */
#include "rdo/rdo_folder.h"

#include "os/text_convert.h"
#include "rdo/rdo_state.h"

#include <optional>

namespace vt::rdo {

namespace detail {

// Null when there is no store, the store has no open file, or the node id is 0, so a failed lookup
// gives a null FolderObject rather than a ref to nothing.
std::shared_ptr<FolderRef> MakeFolderRef(const std::shared_ptr<StoreState>& store, pst::NodeId nid,
                                         std::vector<std::u16string> names)
{
    if (!store || !store->file || nid == 0)
        return nullptr;
    auto ref = std::make_shared<FolderRef>();
    ref->store = store;
    ref->nid = nid;
    ref->names = std::move(names);
    return ref;
}

// Only a to z are folded to upper case; other letters must match exactly, so "Inbox" equals
// "INBOX" but "é" differs from "É". Different lengths fail at once.
bool SameFolderName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace detail

using detail::Retry;

namespace {

// A ref whose store has no file any more counts as dead, so handles that outlive an open store do
// nothing.
bool Alive(const std::shared_ptr<detail::FolderRef>& ref)
{
    return ref && ref->store && ref->store->file;
}

}  // namespace

// ---- FolderObject ---------------------------------------------------------------------------------------

std::wstring FolderObject::GetPathText() const
{
    if (!Alive(m_ref))
        return {};
    // For a store displayed as "Mail" and names {"Inbox", "Work"} this gives \\Mail\Inbox\Work;
    // the top folder has no names and gives \\Mail. The names are those recorded when the ref was
    // made.
    std::u16string path = u"\\\\" + m_ref->store->file->DisplayName();
    for (const std::u16string& name : m_ref->names)
        path += u"\\" + name;
    return FromUtf16(path);
}

std::wstring FolderObject::GetName() const
{
    if (!Alive(m_ref))
        return {};
    // Read from the file on each call. The file is checked again inside the attempt, and nullopt
    // marks the attempt as failed.
    auto name = Retry(m_ref->store->core.get(), "GetName", [&]() -> std::optional<std::u16string> {
        pst::FolderInfo info;
        if (!m_ref->store->file || !m_ref->store->file->GetFolderInfo(m_ref->nid, info))
            return std::nullopt;
        return info.name;
    });
    return name ? FromUtf16(*name) : std::wstring();
}

SubfolderCollection FolderObject::GetSubfolders() const
{
    return Alive(m_ref) ? SubfolderCollection(m_ref) : SubfolderCollection();
}

ItemCollection FolderObject::GetItemCollection() const
{
    return Alive(m_ref) ? ItemCollection(m_ref) : ItemCollection();
}

int FolderObject::GetStoreWritable() const
{
    if (!Alive(m_ref))
        return 0;
    // The file pointer and its write state are read while the store's fileLock is held shared.
    std::shared_lock lock(m_ref->store->fileLock);
    return m_ref->store->file && !m_ref->store->file->WriteFailed() ? 1 : 0;
}

int FolderObject::PurgeFolder(bool /*permanently*/)
{
    if (!Alive(m_ref))
        return 0;
    detail::StoreState& store = *m_ref->store;
    // The file's own error text is recorded with a prefix before the attempt reports failure.
    return Retry(store.core.get(), "PurgeFolder", [&] {
        if (!store.file)
            return false;
        if (store.file->PurgeFolder(m_ref->nid))
            return true;
        detail::SetError(store, "PurgeFolder: " + store.file->LastError());
        return false;
    }) ? 1 : 0;
}

// ---- SubfolderCollection --------------------------------------------------------------------------------

FolderObject SubfolderCollection::GetEntry(const std::wstring& name) const
{
    if (!Alive(m_parent))
        return {};
    const std::u16string wanted = ToUtf16(name);
    detail::StoreState& store = *m_parent->store;
    // Read directly from the file on each call, not through Retry.
    const std::vector<pst::FolderInfo> children = store.file->GetSubfolders(m_parent->nid);
    const pst::FolderInfo* found = nullptr;
    // An exact match ends the search; otherwise the first case-insensitive match is kept while the
    // loop still looks for an exact one. Children "INBOX", "Inbox" and wanted "Inbox" give
    // "Inbox".
    for (const pst::FolderInfo& child : children) {
        if (child.name == wanted) {
            found = &child;
            break;
        }
        if (!found && detail::SameFolderName(child.name, wanted))
            found = &child;
    }
    if (!found)
        return {};
    // The new ref records the child's stored name, not the requested spelling, so its path text
    // shows the folder's own letter case.
    std::vector<std::u16string> names = m_parent->names;
    names.push_back(found->name);
    return FolderObject(detail::MakeFolderRef(m_parent->store, found->nid, std::move(names)));
}

FolderObject SubfolderCollection::CreateSubfolder(const std::wstring& name)
{
    if (!Alive(m_parent) || name.empty())
        return {};
    // GetEntry ignores case, so "inbox" is refused when "Inbox" exists.
    if (!GetEntry(name).IsNull()) {
        detail::SetError(*m_parent->store, "CreateSubfolder: a folder of that name exists");
        return {};
    }
    const std::u16string wanted = ToUtf16(name);
    detail::StoreState& store = *m_parent->store;
    const pst::NodeId nid = Retry(store.core.get(), "CreateSubfolder", [&]() -> pst::NodeId {
        if (!store.file)
            return 0;
        // A failed attempt may still have made the folder; take it rather than making a second one.
        for (const pst::FolderInfo& child : store.file->GetSubfolders(m_parent->nid))
            if (child.name == wanted)
                return child.nid;
        // CreateFolder yields 0 on failure, which the caller treats as no folder.
        const pst::NodeId made = store.file->CreateFolder(m_parent->nid, wanted);
        if (!made)
            detail::SetError(store, "CreateSubfolder: " + store.file->LastError());
        return made;
    });
    if (!nid)
        return {};
    std::vector<std::u16string> names = m_parent->names;
    // Here the requested spelling is recorded, since the folder was made with it.
    names.push_back(wanted);
    return FolderObject(detail::MakeFolderRef(m_parent->store, nid, std::move(names)));
}

int SubfolderCollection::GetCount() const
{
    if (!Alive(m_parent))
        return 0;
    // Counted from the current child list each time, so it follows folders added since.
    return static_cast<int>(m_parent->store->file->GetSubfolders(m_parent->nid).size());
}

// ---- PstStoreObject -------------------------------------------------------------------------------------

FolderObject PstStoreObject::GetTopFolder() const
{
    if (!m_store || !m_store->file)
        return {};
    // The top folder gets an empty name chain, which makes its path text the store name alone.
    return FolderObject(detail::MakeFolderRef(m_store, m_store->file->TopOfPersonalFolders(), {}));
}

std::wstring PstStoreObject::GetDisplayName() const
{
    return m_store && m_store->file ? FromUtf16(m_store->file->DisplayName()) : std::wstring();
}

std::wstring PstStoreObject::GetFilePath() const
{
    // Only the state is checked, so the path is still returned after the file is closed.
    return m_store ? m_store->path : std::wstring();
}

}  // namespace vt::rdo
