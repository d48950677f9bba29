/*
 * Mail items as a shared ItemState: its store, folder node, message node (0 until committed), the
 * message data and a prepared layout. Calls that edit the data clear the prepared layout so that a
 * layout made from older data is never committed; PrepareCommit fills it and CommitItem uses it or
 * writes from the data. Calls that touch the store run inside Retry and record failures on the
 * store or its core. ItemCollection makes new states for new items or reads saved messages into
 * new states.
 */
#include "rdo/rdo_item.h"

#include "msg/html_document.h"
#include "msg/msg_writer.h"
#include "msg/rtf_document.h"
#include "rdo/mail_import.h"
#include "rdo/rdo_item_document.h"
#include "rdo/mapi_tags.h"
#include "rdo/rdo_state.h"

#include <optional>
#include <shared_mutex>

namespace vt::rdo {

using detail::Retry;

namespace {

// True only when the state, its store and the store's open file all exist.
bool StoreAlive(const std::shared_ptr<detail::ItemState>& s)
{
    return s && s->store && s->store->file;
}

// Stored as a 64-bit value and cut to 32 bits; a missing or non-integer property counts as 0.
std::int32_t MessageFlags(const pst::MessageData& data)
{
    if (const pst::Property* p = data.props.Find(tag::kMessageFlags))
        if (const auto* v = std::get_if<std::int64_t>(&p->value))
            return static_cast<std::int32_t>(*v);
    return 0;
}

// Flags 0b0101 with flag 0b0100 and on false give 0b0001. The result is written as a 32-bit
// property whether or not one existed.
void SetFlag(pst::MessageData& data, std::int32_t flag, bool on)
{
    std::int32_t flags = MessageFlags(data);
    flags = on ? (flags | flag) : (flags & ~flag);
    data.props.SetInt32(tag::kMessageFlags, flags);
}

}  // namespace

// ---- MailItemObject -------------------------------------------------------------------------------------

int MailItemObject::ImportFromFile(const std::wstring& path, int type)
{
    // The store's core may be null; errors are then not recorded, but the import still runs.
    if (!m_state)
        return 0;
    detail::Core* core = m_state->store ? m_state->store->core.get() : nullptr;
    return Retry(core, "ImportFromFile", [&] {
        if (type != kImportRfc822) {
            if (core)
                core->SetLastError("ImportFromFile: only RFC 822 files are imported");
            return false;
        }
        pst::MessageData data;
        MailImportReport report;
        if (!ImportMailFile(path, data, report)) {
            if (core)
                core->SetLastError("ImportFromFile: " + report.error);
            return false;
        }
        // The data is replaced only on success, so a failed import leaves the item as it was; the
        // old layout was made from the old data and is dropped.
        m_state->data = std::move(data);
        m_state->prepared = {};
        return true;
    }) ? 1 : 0;
}

int MailItemObject::SetAfterImportFlag1(bool value)
{
    if (!m_state)
        return 0;
    // TRUE clears the unsent flag; only the in-memory data changes, nothing reaches the store
    // until CommitItem.
    SetFlag(m_state->data, tag::kMessageFlagUnsent, !value);
    m_state->prepared = {};
    return 1;
}

int MailItemObject::SetAfterImportFlag2(bool value)
{
    if (!m_state)
        return 0;
    SetFlag(m_state->data, tag::kMessageFlagRead, value);
    m_state->prepared = {};
    return 1;
}

// Runs outside Retry under the shared fileLock and returns 1 whatever PrepareMessage yields; an
// empty layout leaves CommitItem to write from the data.
int MailItemObject::PrepareCommit()
{
    if (!m_state || !m_state->store)
        return 0;
    detail::StoreState& store = *m_state->store;
    std::shared_lock lock(store.fileLock);
    if (!store.file)
        return 0;
    m_state->prepared = store.file->PrepareMessage(m_state->data);
    return 1;
}

int MailItemObject::CommitItem()
{
    if (!StoreAlive(m_state))
        return 0;
    detail::StoreState& store = *m_state->store;
    return Retry(store.core.get(), "CommitItem", [&] {
        if (!store.file)
            return false;
        // A prepared layout is used once; should that attempt fail, the next one starts from the data.
        const pst::NodeId added = m_state->prepared.IsEmpty()
                                      ? store.file->AddMessage(m_state->folder, m_state->data)
                                      : store.file->AddPrepared(m_state->folder, std::move(m_state->prepared));
        // With an earlier save, the new copy is added before the old is deleted, so the item is
        // never absent from the folder.
        if (!added) {
            detail::SetError(store, "CommitItem: " + store.file->LastError());
            return false;
        }
        // Saved again: the new copy replaces the one saved before.
        if (m_state->message && !store.file->DeleteMessage(m_state->message))
            detail::SetError(store, "CommitItem: the earlier copy stays: " + store.file->LastError());
        m_state->message = added;
        return true;
    }) ? 1 : 0;
}

// Any flags value other than kDiscardToDeletedItems deletes the item outright.
int MailItemObject::DiscardItem(int flags)
{
    if (!m_state)
        return 0;
    // An item never committed has nothing in the store: its data and layout are emptied and no
    // store is needed.
    if (!m_state->message) {
        m_state->data = pst::MessageData{};
        m_state->prepared = {};
        return 1;
    }
    if (!StoreAlive(m_state))
        return 0;
    detail::StoreState& store = *m_state->store;
    return Retry(store.core.get(), "DiscardItem", [&] {
        if (!store.file)
            return false;
        const pst::NodeId deleted = store.file->DeletedItems();
        // The move is copy then delete, and the copy is written from the in-memory data, so edits
        // not yet committed travel with it. When deleting the original fails the copy is deleted
        // again, so the item is not left twice.
        if (flags == kDiscardToDeletedItems && m_state->folder != deleted && m_state->message) {
            const pst::NodeId moved = store.file->AddMessage(deleted, m_state->data);
            if (!moved) {
                detail::SetError(store, "DiscardItem: " + store.file->LastError());
                return false;
            }
            if (!store.file->DeleteMessage(m_state->message)) {
                store.file->DeleteMessage(moved);
                detail::SetError(store, "DiscardItem: " + store.file->LastError());
                return false;
            }
            m_state->folder = deleted;
            m_state->message = moved;
            return true;
        }
        if (m_state->message && !store.file->DeleteMessage(m_state->message)) {
            detail::SetError(store, "DiscardItem: " + store.file->LastError());
            return false;
        }
        // Message 0 marks the item as not saved: its data stays, and a later CommitItem adds a
        // fresh copy with no earlier one to delete.
        m_state->message = 0;
        return true;
    }) ? 1 : 0;
}

int MailItemObject::ExportToFile(const std::wstring& path, int type) const
{
    return Export(type, &path, nullptr);
}

int MailItemObject::ExportToBytes(std::string& bytes, int type) const
{
    // Emptied first, so a failed export leaves no partial bytes.
    bytes.clear();
    return Export(type, nullptr, &bytes);
}

int MailItemObject::Export(int type, const std::wstring* path, std::string* bytes) const
{
    if (!m_state)
        return 0;
    detail::Core* core = m_state->store ? m_state->store->core.get() : nullptr;
    // Into a file or into memory alike, this is the one export operation that fails and is retried.
    return Retry(core, "ExportToFile", [&] {
        std::string error;
        bool ok = false;
        if (type != kExportMsg && type != kExportRtf && type != kExportHtml) {
            error = "unknown export type " + std::to_string(type);
        } else {
            ExportFile out;
            if (path) {
                // Replace mode writes over an existing file; the file only takes its place at
                // Commit below.
                ok = out.Open(*path, ExportFile::Mode::Replace, error);
            } else {
                out.OpenInMemory();
                ok = true;
            }
            if (ok && type == kExportMsg)
                ok = msg::WriteMsg(m_state->data, out, error);
            else if (ok && type == kExportRtf)
                ok = msg::WriteRtfDocument(ItemDocument(m_state->data), out);
            else if (ok)
                ok = msg::WriteHtmlDocument(ItemDocument(m_state->data), out);
            // The writer's own message wins; the output's write error is used only when the writer
            // gave none.
            if (!ok && error.empty() && !out.WriteError().empty())
                error = "cannot write the file: " + out.WriteError();  // a full disk, say
            // The file is committed, or the bytes taken, only after the whole document was
            // written.
            if (ok && path)
                ok = out.Commit(error);
            else if (ok)
                *bytes = out.TakeBytes();
        }
        if (!ok && core)
            core->SetLastError("ExportToFile: " + (error.empty() ? std::string("cannot write the file") : error));
        return ok;
    }) ? 1 : 0;
}

AttachmentCollection MailItemObject::GetAttachmentCollection() const
{
    return m_state ? AttachmentCollection(m_state) : AttachmentCollection();
}

const pst::MessageData* MailItemObject::GetMessageData() const
{
    // Points into the shared state, so it follows later imports and flag changes of any copy of
    // this object.
    return m_state ? &m_state->data : nullptr;
}

// ---- ItemCollection -------------------------------------------------------------------------------------

MailItemObject ItemCollection::CreateItem()
{
    // The new state has message 0, so its first CommitItem adds the item rather than replacing
    // one.
    if (!m_folder || !m_folder->store || !m_folder->store->file)
        return {};
    auto state = std::make_shared<detail::ItemState>();
    state->store = m_folder->store;
    state->folder = m_folder->nid;
    return MailItemObject(std::move(state));
}

int ItemCollection::GetCount() const
{
    if (!m_folder || !m_folder->store || !m_folder->store->file)
        return 0;
    return static_cast<int>(m_folder->store->file->GetMessages(m_folder->nid).size());
}

MailItemObject ItemCollection::GetItem(int index) const
{
    if (!m_folder || !m_folder->store || !m_folder->store->file || index < 1)
        return {};
    detail::StoreState& store = *m_folder->store;
    auto state = Retry(store.core.get(), "GetItem", [&]() -> std::shared_ptr<detail::ItemState> {
        if (!store.file)
            return nullptr;
        const std::vector<pst::NodeId> messages = store.file->GetMessages(m_folder->nid);
        // Counted from 1: with three messages index 3 reads messages[2] and index 4 yields null.
        if (static_cast<std::size_t>(index) > messages.size())
            return nullptr;
        auto s = std::make_shared<detail::ItemState>();
        s->store = m_folder->store;
        s->folder = m_folder->nid;
        s->message = messages[static_cast<std::size_t>(index) - 1];
        // A message that cannot be read records the file's error and yields null for this attempt.
        if (!store.file->ReadMessage(s->message, s->data)) {
            detail::SetError(store, "GetItem: " + store.file->LastError());
            return nullptr;
        }
        return s;
    });
    // A null state gives a null object.
    return MailItemObject(std::move(state));
}

}  // namespace vt::rdo
