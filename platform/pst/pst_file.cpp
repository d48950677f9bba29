// PstFile: the store object (message store, name map, folders, messages) on the node database.
#include "pst_file.h"

#include "os/file_system.h"
#include "pst_bytes.h"
#include "pst_folders.h"
#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_message_reader.h"
#include "pst_message_writer.h"
#include "pst_name_map.h"
#include "pst_node_db.h"
#include "pst_prop_values.h"
#include "pst_staged_blocks.h"
#include "pst_tags.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace vt::pst {

using namespace layout;

namespace {

const char16_t kMarkerName[] = u"x-velmora-tidewell-store";
const char kFullDisk[] = "no space left on the device: the PST file keeps the mails stored before";

NamedPropertyName StoreMarker() { return {NameToIdMap::PsPublicStrings(), 0, kMarkerName}; }

}  // namespace

struct PstFile::Impl {
    NodeDatabase db;
    NameToIdMap names;
    MessageWriter writer{names};
    FolderSet folders{db};
    StoreLimits limits;
    std::string error;
    std::string storeUid;
    std::u16string displayName;
    bool storeDirty = false;
    bool mustCommit = false;  ///< reopened after a cut-back: the maps and header are written at Close
    bool writable = false;
    bool closed = false;
    bool full = false;  ///< the disk ran full: the store takes no more messages and closes with those it has
    std::uint32_t sinceCheckpoint = 0;  ///< messages admitted since the last checkpoint
    NodeId ipm = 0, inbox = 0, deleted = 0, searchRoot = 0;
    const std::uint64_t serial = NextSerial();  ///< tells this store's prepared messages from others'
    std::chrono::steady_clock::time_point lastCheckpoint = std::chrono::steady_clock::now();

    static std::uint64_t NextSerial()
    {
        static std::atomic<std::uint64_t> next{1};
        return next++;
    }

    bool Fail(std::string why)
    {
        error = std::move(why);
        return false;
    }

    std::string EntryId(NodeId nid) const
    {
        std::string e(4, '\0');
        e += storeUid;
        Append32(e, nid);
        return e;
    }

    NodeId NewFolder(NodeId nid, NodeId parent, std::u16string name, std::u16string cls)
    {
        return folders.Add(nid, parent, std::move(name), std::move(cls));
    }

    void WriteStore()
    {
        std::vector<Property> props;
        props.push_back({tag::kRecordKey, PropType::Binary, storeUid, nullptr});
        props.push_back({tag::kDisplayName, PropType::Unicode, displayName, nullptr});
        props.push_back({tag::kIpmSubtreeEntryId, PropType::Binary, EntryId(ipm), nullptr});
        props.push_back({tag::kIpmWastebasketEntryId, PropType::Binary, EntryId(deleted), nullptr});
        props.push_back({tag::kFinderEntryId, PropType::Binary, EntryId(searchRoot), nullptr});
        props.push_back({tag::kValidFolderMask, PropType::Int32, std::int64_t{0x89}, nullptr});
        props.push_back({tag::kPstPassword, PropType::Int32, std::int64_t{0}, nullptr});
        props.push_back({names.IdOf(StoreMarker()), PropType::Unicode, std::u16string(u"1"), nullptr});
        std::uint64_t sub = 0;
        const std::uint64_t bid = WritePcNode(props, db, sub);
        db.ReplaceNode(kNidMessageStore, bid, sub, 0);
        storeDirty = false;
    }

    void WriteNameMap()
    {
        std::uint64_t sub = 0;
        const std::uint64_t bid = WritePcNode(names.Encode(), db, sub);
        db.ReplaceNode(kNidNameToIdMap, bid, sub, 0);
    }

    void WriteTemplates()
    {
        std::uint64_t sub = 0, bid = 0;
        auto emptyRows = [](std::size_t, std::vector<Property>&) { return 0u; };
        const Folder blank;
        bid = WritePcNode(FolderSet::RowProps(blank), db, sub);
        db.ReplaceNode(kNidNormalFolderTemplate, bid, sub, 0);
        bid = WritePcNode(FolderSet::RowProps(blank), db, sub);
        db.ReplaceNode(kNidSearchFolderTemplate, bid, sub, 0);
        const std::pair<std::uint32_t, const std::vector<std::uint32_t>*> tables[] = {
            {kNidHierarchyTableTemplate, &HierarchyColumns()},
            {kNidContentsTableTemplate, &ContentsColumns()},
            {kNidAssocContentsTableTemplate, &AssocColumns()},
            {kNidSearchContentsTableTemplate, &ContentsColumns()},
            {kNidAttachmentTable, &AttachmentColumns()},
            {kNidRecipientTable, &RecipientColumns()},
        };
        bool failed = false;  // empty tables always fit
        for (const auto& [nid, cols] : tables) {
            bid = WriteTcNode(*cols, 0, emptyRows, db, failed, sub);
            db.ReplaceNode(nid, bid, sub, 0);
        }
        // Search bookkeeping nodes: empty queues and lists.
        for (std::uint32_t nid : {kNidSearchManagementQueue, kNidSearchActivityList, kNidReserved1,
                                  kNidSearchDomainObject, kNidSearchGathererQueue, kNidSearchGathererDescriptor,
                                  kNidReserved2, kNidReserved3, kNidSearchGathererFolderQueue})
            db.SetNode({nid, 0, 0, 0});
    }

    bool Flush()
    {
        if (storeDirty || names.Changed())
            WriteStore();  // may add the marker name first
        if (names.Changed())
            WriteNameMap();
        if (!folders.WriteAll())
            return Fail(folders.Error());
        std::string why;
        if (!db.Commit(why))
            return Fail(why);
        return true;
    }

    /// Reads a property-context node of the store; false with `what` and the reason.
    bool ReadPcNode(std::uint32_t nid, const char* what, std::vector<Property>& props)
    {
        const NbtEntry* e = db.FindNode(nid);
        if (!e)
            return Fail(std::string(what) + " is missing");
        std::vector<SubnodeEntry> subs;
        std::string why;
        if (!db.ReadSubnodes(e->bidSub, subs) || !ReadPc(db, e->bidData, subs, props, why))
            return Fail(std::string(what) + " is unreadable: " + why);
        return true;
    }

    bool ReadNameMap()
    {
        std::vector<Property> props;
        if (!ReadPcNode(kNidNameToIdMap, "the named property map", props))
            return false;
        std::string why;
        return names.Decode(props, why) || Fail(why);
    }

    bool LoadFolders() { return folders.Load() || Fail(folders.Error()); }

    bool LoadStore()
    {
        std::vector<Property> props;
        if (!ReadPcNode(kNidMessageStore, "the message store", props))
            return false;
        const std::uint16_t marker = names.Find(StoreMarker());
        if (marker == 0 || !FindProp(props, marker))
            return Fail("this PST file was not written by this program; it is left as it is");
        displayName = StringOf(FindProp(props, tag::kDisplayName));
        if (const Property* rk = FindProp(props, tag::kRecordKey))
            if (auto* s = std::get_if<std::string>(&rk->value))
                storeUid = *s;
        auto nidOf = [&](std::uint16_t id) -> NodeId {
            const Property* p = FindProp(props, id);
            if (!p)
                return 0;
            const auto* s = std::get_if<std::string>(&p->value);
            return s && s->size() == 24 ? Get32(*s, 20) : 0;
        };
        ipm = nidOf(tag::kIpmSubtreeEntryId);
        deleted = nidOf(tag::kIpmWastebasketEntryId);
        searchRoot = nidOf(tag::kFinderEntryId);
        const Folder* top = folders.Find(ipm);
        if (storeUid.size() != 16 || !top || !folders.Find(deleted))
            return Fail("the message store is damaged");
        for (NodeId c : top->children)
            if (const Folder* f = folders.Find(c); f && f->name == u"Inbox")
                inbox = c;
        return true;
    }

    /// Adds a laid-out message whose blocks are placed (their space reserved, or handed to the system), then
    /// commits when a checkpoint is due. 0 with a reason when the bytes cannot be written.
    /// `placedEnd` is where the message's blocks began (NodeDatabase::PlacedEnd before it was laid out).
    NodeId AdmitWritten(Folder& f, const LaidOutMessage& l, std::uint64_t placedEnd)
    {
        if (!db.SecureWrites()) {
            if (!db.SpaceShort()) {
                Fail(db.WriteError());
                return 0;
            }
            // The disk is full: the message is taken back, and the room reserved to close holds the commit of
            // every message before it.
            db.RollBackTo(placedEnd);
            full = true;
            Fail(kFullDisk);
            return 0;
        }
        const NodeId nid = folders.Admit(f, l);
        ++sinceCheckpoint;
        const auto now = std::chrono::steady_clock::now();
        if (!limits.scratch && (db.BytesSinceCommit() >= limits.checkpointBytes ||
                                now - lastCheckpoint >= std::chrono::seconds(limits.checkpointSeconds) ||
                                (!db.ReservesSpace() && sinceCheckpoint >= limits.checkpointMessages))) {
            lastCheckpoint = now;
            sinceCheckpoint = 0;
            if (!Flush())
                return 0;  // the message is in the store, but not safely: the caller hears of it
            if (limits.onCheckpoint) {
                // Whoever is told of the checkpoint finds it on the disk.
                if (!db.FlushWrites()) {
                    Fail(db.WriteError());
                    return 0;
                }
                limits.onCheckpoint();
            }
        }
        return nid;
    }

    /// The folder a message may be added to, its rows at hand; null with a reason.
    Folder* FolderForMessages(NodeId folder)
    {
        if (closed) {
            Fail("the store is closed");
            return nullptr;
        }
        if (db.WriteFailed()) {
            Fail(db.WriteError());
            return nullptr;
        }
        if (full) {
            Fail(kFullDisk);
            return nullptr;
        }
        Folder* f = folders.Find(folder);
        if (!f || folder == kNidRootFolder) {
            Fail("no such folder for messages");
            return nullptr;
        }
        if (!folders.LoadRows(*f)) {
            Fail(folders.Error());
            return nullptr;
        }
        db.SetCloseReserve(folders.RewriteBytes(folder));
        return f;
    }
};

PstFile::PstFile() : m_impl(std::make_unique<Impl>()) {}

PstFile::~PstFile()
{
    Close();
}

std::unique_ptr<PstFile> PstFile::Create(const std::wstring& path, const std::u16string& displayName,
                                         std::string& error, const StoreLimits& limits)
{
    if (FileExists(path)) {
        error = "the file exists already";
        return nullptr;
    }
    std::unique_ptr<PstFile> f(new PstFile());
    Impl& d = *f->m_impl;
    d.limits = limits;
    d.db.SetScratch(limits.scratch);
    if (!d.db.Create(path, error)) {
        d.db.CloseFile();
        d.closed = true;
        DeleteFileAt(path);  // it did not exist before: a file begun and not written is removed
        return nullptr;
    }
    d.writable = true;
    d.displayName = displayName;
    d.storeUid = RandomBytes(16);
    d.NewFolder(kNidRootFolder, kNidRootFolder, u"", u"");
    d.ipm = d.NewFolder(d.db.NewNid(kNidTypeNormalFolder), kNidRootFolder, u"Top of Personal Folders", u"");
    d.searchRoot = d.NewFolder(d.db.NewNid(kNidTypeNormalFolder), kNidRootFolder, u"Search Root", u"");
    d.deleted = d.NewFolder(d.db.NewNid(kNidTypeNormalFolder), d.ipm, u"Deleted Items", u"IPF.Note");
    d.inbox = d.NewFolder(d.db.NewNid(kNidTypeNormalFolder), d.ipm, u"Inbox", u"IPF.Note");
    d.WriteTemplates();
    d.storeDirty = true;
    if (!d.Flush()) {
        // A store that could not be begun (say, on a full disk) leaves no file behind.
        error = d.error;
        d.db.FlushWrites();
        d.db.CloseFile();
        d.closed = true;
        DeleteFileAt(path);
        return nullptr;
    }
    return f;
}

std::unique_ptr<PstFile> PstFile::Open(const std::wstring& path, std::string& error, const StoreLimits& limits)
{
    std::unique_ptr<PstFile> f(new PstFile());
    Impl& d = *f->m_impl;
    d.limits = limits;
    d.db.SetScratch(limits.scratch);
    if (!FileExists(path)) {
        error = "the file does not exist";
        return nullptr;
    }
    if (!d.db.Open(path, true, error) || !d.ReadNameMap() || !d.LoadFolders() || !d.LoadStore()) {
        if (error.empty())
            error = d.error;
        d.db.CloseFile();
        d.closed = true;
        return nullptr;
    }
    d.writable = true;
    d.mustCommit = d.db.WasCutBack();
    return f;
}

NodeId PstFile::RootFolder() const { return kNidRootFolder; }
NodeId PstFile::TopOfPersonalFolders() const { return m_impl->ipm; }
NodeId PstFile::Inbox() const { return m_impl->inbox; }
NodeId PstFile::DeletedItems() const { return m_impl->deleted; }
std::u16string PstFile::DisplayName() const { return m_impl->displayName; }
const std::string& PstFile::LastError() const { return m_impl->error; }

bool PstFile::WriteFailed() const { return m_impl->db.WriteFailed() || m_impl->full; }

bool PstFile::GetFolderInfo(NodeId folder, FolderInfo& info) const
{
    const Folder* f = m_impl->folders.Find(folder);
    if (!f)
        return m_impl->Fail("no such folder");
    info.nid = f->nid;
    info.name = f->name;
    info.contentCount = f->count;
    info.subfolderCount = static_cast<std::uint32_t>(f->children.size());
    info.containerClass = f->containerClass;
    return true;
}

std::vector<FolderInfo> PstFile::GetSubfolders(NodeId folder) const
{
    std::vector<FolderInfo> out;
    const Folder* f = m_impl->folders.Find(folder);
    if (!f) {
        m_impl->Fail("no such folder");
        return out;
    }
    for (NodeId c : f->children) {
        FolderInfo fi;
        GetFolderInfo(c, fi);
        out.push_back(std::move(fi));
    }
    return out;
}

NodeId PstFile::CreateFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass)
{
    Impl& d = *m_impl;
    if (d.closed) {
        d.Fail("the store is closed");
        return 0;
    }
    const Folder* p = d.folders.Find(parent);
    if (!p) {
        d.Fail("no such parent folder");
        return 0;
    }
    if (name.empty()) {
        d.Fail("a folder needs a name");
        return 0;
    }
    for (NodeId c : p->children)
        if (const Folder* sibling = d.folders.Find(c); sibling && sibling->name == name) {
            d.Fail("a folder of that name exists there already");
            return 0;
        }
    return d.NewFolder(d.db.NewNid(kNidTypeNormalFolder), parent, name, containerClass);
}

struct PreparedMessage::Data {
    explicit Data(NodeDatabase& db) : stage(db) {}
    std::uint64_t store = 0;  ///< the serial of the store it was laid out for
    StagedBlocks stage;
    LaidOutMessage message;
};

PreparedMessage::PreparedMessage() = default;
PreparedMessage::~PreparedMessage() = default;
PreparedMessage::PreparedMessage(PreparedMessage&&) noexcept = default;
PreparedMessage& PreparedMessage::operator=(PreparedMessage&&) noexcept = default;

NodeId PstFile::AddMessage(NodeId folder, const MessageData& message)
{
    Impl& d = *m_impl;
    Folder* f = d.FolderForMessages(folder);
    if (!f)
        return 0;
    // A big message streams its blocks into the file as they are made: its disk space is taken first, so that
    // a disk too full for it refuses it whole, before any of it is placed, and the store goes on with the
    // messages after it. (A failed write half way through it would end the store and lose what was added since
    // its last checkpoint.) The blocks come to a little more than the values; the rest covers its nodes.
    const std::uint64_t placedEnd = d.db.PlacedEnd();
    const std::uint64_t values = ValueBytes(message);
    std::string why;
    if (values > kMaxPreparedValueBytes && !d.db.ReserveAhead(values + values / 64 + (256u << 10), why)) {
        d.Fail(why);
        return 0;
    }
    const LaidOutMessage l = d.writer.LayOut(message, d.db);
    if (const char* refusal = FolderSet::Refusal(*f, l, d.limits)) {
        d.db.FreeData(l.written.bidData);
        d.db.FreeSubnodes(l.written.bidSub);
        d.Fail(refusal);
        return 0;
    }
    return d.AdmitWritten(*f, l, placedEnd);
}

PreparedMessage PstFile::PrepareMessage(const MessageData& message) const
{
    // A big message is left to AddMessage, which writes its blocks into the file as they are made; laid out
    // here, all of them would wait in memory for the commit.
    if (ValueBytes(message) > kMaxPreparedValueBytes)
        return {};
    Impl& d = *m_impl;
    auto data = std::make_unique<PreparedMessage::Data>(d.db);
    data->store = d.serial;
    data->message = d.writer.LayOut(message, data->stage);
    PreparedMessage out;
    out.m_data = std::move(data);
    return out;
}

NodeId PstFile::AddPrepared(NodeId folder, PreparedMessage prepared)
{
    Impl& d = *m_impl;
    PreparedMessage::Data* p = prepared.m_data.get();
    if (!p || p->store != d.serial) {
        d.Fail("the message was not prepared for this store");
        return 0;
    }
    Folder* f = d.FolderForMessages(folder);
    if (!f)
        return 0;
    if (const char* refusal = FolderSet::Refusal(*f, p->message, d.limits)) {
        d.Fail(refusal);  // its blocks never reach the file
        return 0;
    }
    const std::uint64_t placedEnd = d.db.PlacedEnd();
    d.db.PlaceStaged(p->stage);
    return d.AdmitWritten(*f, p->message, placedEnd);
}

std::vector<NodeId> PstFile::GetMessages(NodeId folder) const
{
    std::vector<NodeId> out;
    Impl& d = *m_impl;
    Folder* f = d.folders.Find(folder);
    if (!f) {
        d.Fail("no such folder");
        return out;
    }
    if (!d.folders.LoadRows(*f)) {
        d.Fail(d.folders.Error());
        return out;
    }
    for (const auto& r : f->rows) out.push_back(r.nid);
    return out;
}

bool PstFile::ReadMessage(NodeId message, MessageData& out) const
{
    Impl& d = *m_impl;
    const NbtEntry* e = d.db.FindNode(message);
    if (!e || NidType(message) != kNidTypeNormalMessage)
        return d.Fail("no such message");
    if (!ReadMessageObject(d.db, d.names, e->bidData, e->bidSub, out, d.error))
        return false;
    out.props.SetBinary(tag::kEntryId, d.EntryId(message));
    return true;
}

bool PstFile::DeleteMessage(NodeId message)
{
    Impl& d = *m_impl;
    if (d.closed)
        return d.Fail("the store is closed");
    const NbtEntry* e = d.db.FindNode(message);
    if (!e || NidType(message) != kNidTypeNormalMessage)
        return d.Fail("no such message");
    Folder* f = d.folders.Find(e->nidParent);
    if (!f || !d.folders.LoadRows(*f))
        return d.Fail("the message's folder is missing");
    return d.folders.RemoveMessage(*f, message) || d.Fail(d.folders.Error());
}

bool PstFile::PurgeFolder(NodeId folder)
{
    Impl& d = *m_impl;
    if (d.closed)
        return d.Fail("the store is closed");
    Folder* f = d.folders.Find(folder);
    if (!f)
        return d.Fail("no such folder");
    if (!d.folders.LoadRows(*f))
        return d.Fail(d.folders.Error());
    d.folders.Purge(*f);
    return true;
}

bool PstFile::Close()
{
    Impl& d = *m_impl;
    if (d.closed)
        return true;
    d.closed = true;
    bool ok = true;
    if (d.writable && (d.folders.Modified() || d.mustCommit))
        ok = d.Flush() && (d.db.FlushWrites() || d.Fail(d.db.WriteError()));  // the last header is on the disk
    if (d.writable) {
        d.db.FlushWrites();  // nothing is still on its way to the file when it is cut to its committed end
        d.db.TrimToCommitted();
    }
    d.db.CloseFile();
    return ok;
}

}  // namespace vt::pst
