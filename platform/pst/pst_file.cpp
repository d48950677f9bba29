// PstFile: the messaging layer (store, folders, messages, attachments, named properties) on the node database.
#include "pst_file.h"

#include "os/file_system.h"
#include "pst_bytes.h"
#include "pst_crc.h"
#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_node_db.h"
#include "pst_row_spill.h"
#include "pst_staged_blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>

namespace vt::pst {

using namespace layout;

namespace {

// Property ids used by the store itself.
constexpr std::uint16_t kPrImportance = 0x0017;
constexpr std::uint16_t kPrMessageClass = 0x001A;
constexpr std::uint16_t kPrSensitivity = 0x0036;
constexpr std::uint16_t kPrSubject = 0x0037;
constexpr std::uint16_t kPrSubjectPrefix = 0x003D;

// A stored subject starts with U+0001 and a character one more than the length of its prefix
// ("RE: " and the like), as readers expect: without it, some take a subject's first character
// for such a marker and drop it.
void MarkSubject(std::vector<Property>& props)
{
    Property* subject = nullptr;
    std::u16string prefix;
    for (auto& p : props) {
        if (p.named || p.type != PropType::Unicode)
            continue;
        if (p.id == kPrSubject)
            subject = &p;
        else if (p.id == kPrSubjectPrefix)
            if (const auto* v = std::get_if<std::u16string>(&p.value))
                prefix = *v;
    }
    auto* value = subject ? std::get_if<std::u16string>(&subject->value) : nullptr;
    if (!value || value->empty())
        return;
    std::u16string& text = *value;
    std::size_t prefixLength = 0;
    if (!prefix.empty() && prefix.size() < 0xFFFE && text.compare(0, prefix.size(), prefix) == 0)
        prefixLength = prefix.size();
    text = std::u16string{u'\x01', static_cast<char16_t>(prefixLength + 1)} + text;
}

void UnmarkSubject(std::vector<Property>& props)
{
    for (auto& p : props) {
        if (p.named || p.id != kPrSubject || p.type != PropType::Unicode)
            continue;
        auto* text = std::get_if<std::u16string>(&p.value);
        if (text && text->size() >= 2 && (*text)[0] == u'\x01')
            text->erase(0, 2);
    }
}
constexpr std::uint16_t kPrClientSubmitTime = 0x0039;
constexpr std::uint16_t kPrSentRepresentingName = 0x0042;
constexpr std::uint16_t kPrMessageToMe = 0x0057;
constexpr std::uint16_t kPrMessageCcMe = 0x0058;
constexpr std::uint16_t kPrConversationTopic = 0x0070;
constexpr std::uint16_t kPrConversationIndex = 0x0071;
constexpr std::uint16_t kPrSenderName = 0x0C1A;
constexpr std::uint16_t kPrRecipientType = 0x0C15;
constexpr std::uint16_t kPrDisplayCc = 0x0E03;
constexpr std::uint16_t kPrDisplayTo = 0x0E04;
constexpr std::uint16_t kPrMessageDeliveryTime = 0x0E06;
constexpr std::uint16_t kPrMessageFlags = 0x0E07;
constexpr std::uint16_t kPrMessageSize = 0x0E08;
constexpr std::uint16_t kPrResponsibility = 0x0E0F;
constexpr std::uint16_t kPrMessageStatus = 0x0E17;
constexpr std::uint16_t kPrHasAttach = 0x0E1B;
constexpr std::uint16_t kPrAttachSize = 0x0E20;
constexpr std::uint16_t kPrRecordKey = 0x0FF9;
constexpr std::uint16_t kPrObjectType = 0x0FFE;
constexpr std::uint16_t kPrEntryId = 0x0FFF;
constexpr std::uint16_t kPrDisplayName = 0x3001;
constexpr std::uint16_t kPrAddrType = 0x3002;
constexpr std::uint16_t kPrEmailAddress = 0x3003;
constexpr std::uint16_t kPrCreationTime = 0x3007;
constexpr std::uint16_t kPrLastModificationTime = 0x3008;
constexpr std::uint16_t kPrSearchKey = 0x300B;
constexpr std::uint16_t kPrValidFolderMask = 0x35DF;
constexpr std::uint16_t kPrIpmSubtreeEntryId = 0x35E0;
constexpr std::uint16_t kPrIpmWastebasketEntryId = 0x35E3;
constexpr std::uint16_t kPrFinderEntryId = 0x35E7;
constexpr std::uint16_t kPrContentCount = 0x3602;
constexpr std::uint16_t kPrContentUnread = 0x3603;
constexpr std::uint16_t kPrSubfolders = 0x360A;
constexpr std::uint16_t kPrContainerClass = 0x3613;
constexpr std::uint16_t kPrAttachDataBin = 0x3701;
constexpr std::uint16_t kPrAttachFilename = 0x3704;
constexpr std::uint16_t kPrAttachMethod = 0x3705;
constexpr std::uint16_t kPrAttachLongFilename = 0x3707;
constexpr std::uint16_t kPrRenderingPosition = 0x370B;
constexpr std::uint16_t kPrDisplayType = 0x3900;
constexpr std::uint16_t kPr7BitDisplayName = 0x39FF;
constexpr std::uint16_t kPrSendRichInfo = 0x3A40;
constexpr std::uint16_t kPrPstPassword = 0x67FF;

constexpr std::uint32_t kMsgFlagRead = 0x01;
constexpr std::uint32_t kMsgFlagHasAttach = 0x10;
constexpr std::int32_t kAttachByValue = 1;
constexpr std::int32_t kAttachEmbeddedMsg = 5;

constexpr std::uint16_t T(PropType t) { return static_cast<std::uint16_t>(t); }

const std::vector<std::uint32_t>& ContentsColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(kPrImportance, T(PropType::Int32)),
        Tag(kPrMessageClass, T(PropType::Unicode)),
        Tag(kPrSensitivity, T(PropType::Int32)),
        Tag(kPrSubject, T(PropType::Unicode)),
        Tag(kPrClientSubmitTime, T(PropType::SysTime)),
        Tag(kPrSentRepresentingName, T(PropType::Unicode)),
        Tag(kPrMessageToMe, T(PropType::Boolean)),
        Tag(kPrMessageCcMe, T(PropType::Boolean)),
        Tag(kPrConversationTopic, T(PropType::Unicode)),
        Tag(kPrConversationIndex, T(PropType::Binary)),
        Tag(kPrSenderName, T(PropType::Unicode)),
        Tag(kPrDisplayCc, T(PropType::Unicode)),
        Tag(kPrDisplayTo, T(PropType::Unicode)),
        Tag(kPrMessageDeliveryTime, T(PropType::SysTime)),
        Tag(kPrMessageFlags, T(PropType::Int32)),
        Tag(kPrMessageSize, T(PropType::Int32)),
        Tag(kPrMessageStatus, T(PropType::Int32)),
        Tag(kPrHasAttach, T(PropType::Boolean)),
        Tag(kPrLastModificationTime, T(PropType::SysTime)),
    };
    return cols;
}

const std::vector<std::uint32_t>& HierarchyColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(kPrDisplayName, T(PropType::Unicode)), Tag(kPrContentCount, T(PropType::Int32)),
        Tag(kPrContentUnread, T(PropType::Int32)), Tag(kPrSubfolders, T(PropType::Boolean)),
        Tag(kPrContainerClass, T(PropType::Unicode)),
    };
    return cols;
}

const std::vector<std::uint32_t>& AssocColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(kPrMessageClass, T(PropType::Unicode)), Tag(kPrMessageFlags, T(PropType::Int32)),
        Tag(kPrMessageStatus, T(PropType::Int32)), Tag(kPrDisplayName, T(PropType::Unicode)),
    };
    return cols;
}

const std::vector<std::uint32_t>& RecipientColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(kPrRecipientType, T(PropType::Int32)),  Tag(kPrResponsibility, T(PropType::Boolean)),
        Tag(kPrRecordKey, T(PropType::Binary)),     Tag(kPrObjectType, T(PropType::Int32)),
        Tag(kPrEntryId, T(PropType::Binary)),       Tag(kPrDisplayName, T(PropType::Unicode)),
        Tag(kPrAddrType, T(PropType::Unicode)),     Tag(kPrEmailAddress, T(PropType::Unicode)),
        Tag(kPrSearchKey, T(PropType::Binary)),     Tag(kPrDisplayType, T(PropType::Int32)),
        Tag(kPr7BitDisplayName, T(PropType::Unicode)), Tag(kPrSendRichInfo, T(PropType::Boolean)),
    };
    return cols;
}

const std::vector<std::uint32_t>& AttachmentColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(kPrAttachSize, T(PropType::Int32)), Tag(kPrAttachFilename, T(PropType::Unicode)),
        Tag(kPrAttachMethod, T(PropType::Int32)), Tag(kPrRenderingPosition, T(PropType::Int32)),
    };
    return cols;
}

const std::string& PsPublicStrings()
{
    static const std::string g("\x29\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    return g;
}
const std::string& PsMapi()
{
    static const std::string g("\x28\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    return g;
}
const char16_t kMarkerName[] = u"x-velmora-tidewell-store";

std::int64_t NowFileTime()
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return since1970 * 10 + 116444736000000000LL;
}

std::string RandomBytes(std::size_t n)
{
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

std::int64_t IntOf(const Property* p, std::int64_t dflt = 0)
{
    if (!p)
        return dflt;
    if (auto* v = std::get_if<std::int64_t>(&p->value))
        return *v;
    return dflt;
}

std::u16string StringOf(const Property* p)
{
    if (!p)
        return {};
    if (auto* v = std::get_if<std::u16string>(&p->value))
        return *v;
    return {};
}

/// The size EncodeVariable gives a variable-size value, without encoding it.
std::size_t VariableSize(const Property& p)
{
    if (p.type == PropType::MultiUnicode) {
        const auto* list = std::get_if<std::vector<std::u16string>>(&p.value);
        if (!list)
            return 0;
        std::size_t n = 4 + 4 * list->size();
        for (const auto& t : *list) n += t.size() * 2;
        return n;
    }
    if (const auto* t = std::get_if<std::u16string>(&p.value))
        return t->size() * 2;
    if (const auto* b = std::get_if<std::string>(&p.value))
        return b->size();
    return 0;
}

std::size_t ValueSize(const Property& p)
{
    const std::size_t f = FixedSize(T(p.type));
    return f ? f : VariableSize(p);
}

/// What one contents row takes of its table: heap bytes (each value with its page-map entry, big values
/// counted twice for the room they can leave unused at a block's end, and the row's index record with its
/// share of that room) and the values too big for the heap, which need subnodes.
struct TableCost {
    std::uint64_t heapBytes = 0;
    std::uint32_t subnodes = 0;
};
TableCost RowCost(const std::vector<Property>& row)
{
    TableCost c;
    c.heapBytes = 24;
    for (const auto& p : row) {
        if (FixedSize(T(p.type)))
            continue;
        const std::uint64_t size = (VariableSize(p) + 1) / 2 * 2;
        if (size == 0)
            continue;
        if (size > kHnMaxAlloc)
            ++c.subnodes;
        else
            c.heapBytes += size + 2 + (size > 512 ? size : 0);
    }
    return c;
}

// Compact table rows: u16 count, then per property u16 id, u16 type, and either 8 value bytes or u32 length + bytes.
std::string Pack(const std::vector<Property>& props)
{
    std::string out;
    Append16(out, static_cast<std::uint16_t>(props.size()));
    for (const auto& p : props) {
        Append16(out, p.id);
        Append16(out, T(p.type));
        if (FixedSize(T(p.type))) {
            Append64(out, static_cast<std::uint64_t>(IntOf(&p)));
        } else {
            const std::string v = EncodeVariable(p);
            Append32(out, static_cast<std::uint32_t>(v.size()));
            out += v;
        }
    }
    return out;
}

std::vector<Property> Unpack(std::string_view b)
{
    std::vector<Property> out;
    const unsigned n = Get16(b, 0);
    std::size_t at = 2;
    for (unsigned i = 0; i < n; ++i) {
        Property p;
        p.id = Get16(b, at);
        const std::uint16_t type = Get16(b, at + 2);
        p.type = static_cast<PropType>(type);
        at += 4;
        if (FixedSize(type)) {
            p.value = static_cast<std::int64_t>(Get64(b, at));
            at += 8;
        } else {
            const std::uint32_t len = Get32(b, at);
            p.value = DecodeVariable(type, b.substr(at + 4, len));
            at += 4 + len;
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Property> SelectColumns(const std::vector<Property>& props, const std::vector<std::uint32_t>& cols)
{
    std::vector<Property> out;
    for (const auto& p : props)
        if (std::find(cols.begin(), cols.end(), Tag(p)) != cols.end())
            out.push_back(p);
    return out;
}

/// A message or attachment object's node data as laid out, and its PR_MESSAGE_SIZE.
struct WrittenObject {
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
    std::uint32_t size = 0;
};

/// A message laid out for a folder: its node data, and what its folder's contents table will hold of it.
struct LaidOutMessage {
    WrittenObject written;
    bool tableFailed = false;  ///< one of its own tables did not fit in its heap
    std::string row;           ///< its contents row, packed
    TableCost cost;
    std::int64_t flags = 0;    ///< PR_MESSAGE_FLAGS
};

}  // namespace

struct PstFile::Impl {
    /// A compact contents row (Pack of its columns) in the row spill.
    struct RowRef {
        NodeId nid = 0;
        std::uint32_t size = 0;
        std::uint64_t offset = 0;
    };
    struct Folder {
        NodeId nid = 0;
        NodeId parent = 0;
        std::u16string name;
        std::u16string containerClass;
        std::uint32_t count = 0;
        std::uint32_t unread = 0;
        std::vector<NodeId> children;
        bool rowsLoaded = false;
        std::vector<RowRef> rows;  // the contents rows, kept in `spill`
        TableCost contentsCost;    // of `rows`, against StoreLimits
        bool pcDirty = false;
        bool hierDirty = false;
        bool contentsDirty = false;
        bool assocMissing = false;
    };

    NodeDatabase db;
    RowSpill spill;
    StoreLimits limits;
    std::string error;
    std::string storeUid;
    std::u16string displayName;
    std::map<NodeId, Folder> folders;
    // Messages may be prepared on other threads, and they add names: `names` and `namesDirty` go with namesLock.
    mutable std::mutex namesLock;
    std::vector<NamedPropertyName> names;  // index i is property id 0x8000 + i
    bool namesDirty = false;
    bool storeDirty = false;
    bool modified = false;
    bool writable = false;
    bool closed = false;
    NodeId ipm = 0, inbox = 0, deleted = 0, searchRoot = 0;
    const std::uint64_t serial = NextSerial();  ///< tells this store's prepared messages from others'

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

    // ---- named properties ----
    std::uint16_t NamedId(const NamedPropertyName& n)
    {
        std::lock_guard lock(namesLock);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == n)
                return static_cast<std::uint16_t>(0x8000 + i);
        if (names.size() >= 0x7FFF)
            return 0;
        names.push_back(n);
        namesDirty = true;
        return static_cast<std::uint16_t>(0x8000 + names.size() - 1);
    }

    std::vector<Property> Resolve(const PropertyBag& bag)
    {
        std::vector<Property> out;
        for (const auto& p : bag.All()) {
            Property q = p;
            if (p.named) {
                q.id = NamedId(*p.named);
                if (q.id == 0)
                    continue;
                q.named.reset();
            } else if (p.id >= 0x8000 || p.id == 0) {
                continue;  // an unnamed id in the named range means nothing in this store
            }
            auto it = std::find_if(out.begin(), out.end(), [&](const Property& r) { return r.id == q.id; });
            if (it != out.end())
                *it = std::move(q);
            else
                out.push_back(std::move(q));
        }
        return out;
    }

    void Unresolve(std::vector<Property>& props) const
    {
        std::lock_guard lock(namesLock);
        for (auto& p : props)
            if (p.id >= 0x8000 && p.id - 0x8000u < names.size())
                p.named = std::make_shared<NamedPropertyName>(names[p.id - 0x8000]);
    }

    static void SetProp(std::vector<Property>& props, Property p)
    {
        for (auto& q : props)
            if (q.id == p.id) {
                q = std::move(p);
                return;
            }
        props.push_back(std::move(p));
    }
    static const Property* FindProp(const std::vector<Property>& props, std::uint16_t id)
    {
        for (const auto& p : props)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    // ---- writing objects ----
    std::uint64_t WriteTable(const std::vector<std::uint32_t>& cols, std::size_t count, const RowSource& rows,
                             std::uint64_t& bidSub)
    {
        bool failed = false;  // the callers see it in the BID of 0
        return WriteTableTo(db, failed, cols, count, rows, bidSub);
    }
    /// A table into `out`; `failed` is set when it does not fit in its heap.
    static std::uint64_t WriteTableTo(BlockSink& out, bool& failed, const std::vector<std::uint32_t>& cols,
                                      std::size_t count, const RowSource& rows, std::uint64_t& bidSub)
    {
        SubnodeList subs;
        const std::uint64_t bid = WriteTc(cols, count, rows, out, subs);
        if (!bid) {
            failed = true;
            bidSub = 0;
            return 0;
        }
        bidSub = out.WriteSubnodes(subs.Entries());
        return bid;
    }

    std::uint64_t WritePc(const std::vector<Property>& props, std::uint64_t& bidSub)
    {
        SubnodeList subs;
        const auto chunks = BuildPc(props, db, subs);
        bidSub = db.WriteSubnodes(subs.Entries());
        return db.WriteData(chunks);
    }

    void ReplaceNode(NodeId nid, std::uint64_t bidData, std::uint64_t bidSub, NodeId parent)
    {
        db.RemoveNode(nid);
        db.SetNode({nid, bidData, bidSub, parent});
    }

    /// Lays a message out into `out` (the file, or a stage on another thread); `failed` is set when one of its
    /// tables does not fit. Touches nothing of the store but the names, which have their lock.
    WrittenObject WriteMessageObject(const MessageData& m, std::vector<Property>& finalProps, BlockSink& out, bool& failed)
    {
        std::vector<Property> props = Resolve(m.props);
        MarkSubject(props);
        SubnodeList subs;
        std::size_t size = 0;

        // Recipients: the table holds every recipient property.
        std::vector<std::vector<Property>> recips;
        std::vector<std::uint32_t> recipCols = RecipientColumns();
        for (const auto& r : m.recipients) {
            auto rp = Resolve(r.props);
            if (!FindProp(rp, kPrObjectType))
                rp.push_back({kPrObjectType, PropType::Int32, std::int64_t{6}, nullptr});
            if (!FindProp(rp, kPrDisplayType))
                rp.push_back({kPrDisplayType, PropType::Int32, std::int64_t{0}, nullptr});
            if (!FindProp(rp, kPrResponsibility))
                rp.push_back({kPrResponsibility, PropType::Boolean, std::int64_t{0}, nullptr});
            if (!FindProp(rp, kPrSendRichInfo))
                rp.push_back({kPrSendRichInfo, PropType::Boolean, std::int64_t{0}, nullptr});
            if (!FindProp(rp, kPrRecipientType))
                rp.push_back({kPrRecipientType, PropType::Int32, std::int64_t{1}, nullptr});
            for (const auto& p : rp) {
                recipCols.push_back(Tag(p));
                size += ValueSize(p);
            }
            recips.push_back(std::move(rp));
        }
        {
            std::uint64_t sub = 0;
            const std::uint64_t bid = WriteTableTo(out, failed, recipCols, recips.size(),
                                                 [&](std::size_t i, std::vector<Property>& row) {
                                                     row = recips[i];
                                                     return static_cast<std::uint32_t>(i);
                                                 },
                                                 sub);
            subs.AddFixed(kNidRecipientTable, bid, sub);
            recips.clear();
        }

        // Attachments, each a subnode with its own property context.
        std::vector<std::pair<std::uint32_t, std::vector<Property>>> attRows;
        for (std::size_t i = 0; i < m.attachments.size(); ++i) {
            const auto& a = m.attachments[i];
            auto ap = Resolve(a.props);
            SubnodeList attSubs;
            std::vector<PresetValue> preset;
            std::size_t attSize = 0;
            for (const auto& p : ap) attSize += ValueSize(p);
            if (a.embedded) {
                std::vector<Property> embProps;
                const WrittenObject w = WriteMessageObject(*a.embedded, embProps, out, failed);
                const std::uint32_t embNid = MakeNid(kNidTypeNormalMessage, 0x400 + static_cast<std::uint32_t>(i));
                attSubs.AddFixed(embNid, w.bidData, w.bidSub);
                std::string ref;
                Append32(ref, embNid);
                Append32(ref, w.size);
                preset.push_back({kPrAttachDataBin, kTypeObject, 0, ref});
                SetProp(ap, {kPrAttachMethod, PropType::Int32, std::int64_t{kAttachEmbeddedMsg}, nullptr});
                attSize += w.size;
            } else {
                std::uint32_t hnid = 0;
                if (a.data.size() > kHnMaxAlloc) {
                    hnid = attSubs.Add(out.WriteStream(a.data));
                    preset.push_back({kPrAttachDataBin, T(PropType::Binary), hnid, {}});
                } else {
                    SetProp(ap, {kPrAttachDataBin, PropType::Binary, a.data, nullptr});
                }
                if (!FindProp(ap, kPrAttachMethod))
                    ap.push_back({kPrAttachMethod, PropType::Int32, std::int64_t{kAttachByValue}, nullptr});
                attSize += a.data.size();
            }
            if (!FindProp(ap, kPrRenderingPosition))
                ap.push_back({kPrRenderingPosition, PropType::Int32, std::int64_t{-1}, nullptr});
            if (!FindProp(ap, kPrAttachFilename)) {
                if (const Property* lf = FindProp(ap, kPrAttachLongFilename))
                    ap.push_back({kPrAttachFilename, PropType::Unicode, lf->value, nullptr});
            }
            SetProp(ap, {kPrAttachSize, PropType::Int32, static_cast<std::int64_t>(attSize), nullptr});
            const auto chunks = BuildPc(ap, out, attSubs, preset);
            const std::uint64_t attSub = out.WriteSubnodes(attSubs.Entries());
            const std::uint64_t attData = out.WriteData(chunks);
            const std::uint32_t attNid = MakeNid(kNidTypeAttachment, 0x1000 + static_cast<std::uint32_t>(i));
            subs.AddFixed(attNid, attData, attSub);
            std::vector<Property> row;
            for (const auto& p : ap)
                if (std::find(AttachmentColumns().begin(), AttachmentColumns().end(), Tag(p)) !=
                    AttachmentColumns().end())
                    row.push_back(p);
            attRows.push_back({attNid, std::move(row)});
            size += attSize;
        }
        if (!attRows.empty()) {
            std::uint64_t sub = 0;
            const std::uint64_t bid = WriteTableTo(out, failed, AttachmentColumns(), attRows.size(),
                                                 [&](std::size_t i, std::vector<Property>& row) {
                                                     row = attRows[i].second;
                                                     return attRows[i].first;
                                                 },
                                                 sub);
            subs.AddFixed(kNidAttachmentTable, bid, sub);
        }

        // The message's own properties, with what the store owns filled in.
        if (!FindProp(props, kPrMessageClass))
            props.push_back({kPrMessageClass, PropType::Unicode, std::u16string(u"IPM.Note"), nullptr});
        std::int64_t flags = IntOf(FindProp(props, kPrMessageFlags), kMsgFlagRead);
        flags = m.attachments.empty() ? (flags & ~std::int64_t{kMsgFlagHasAttach}) : (flags | kMsgFlagHasAttach);
        SetProp(props, {kPrMessageFlags, PropType::Int32, flags, nullptr});
        SetProp(props, {kPrHasAttach, PropType::Boolean, std::int64_t{m.attachments.empty() ? 0 : 1}, nullptr});
        const std::int64_t now = NowFileTime();
        if (!FindProp(props, kPrCreationTime))
            props.push_back({kPrCreationTime, PropType::SysTime, now, nullptr});
        if (!FindProp(props, kPrLastModificationTime))
            props.push_back({kPrLastModificationTime, PropType::SysTime, now, nullptr});
        if (!FindProp(props, kPrSearchKey))
            props.push_back({kPrSearchKey, PropType::Binary, RandomBytes(16), nullptr});
        props.erase(std::remove_if(props.begin(), props.end(), [](const Property& p) { return p.id == kPrEntryId; }),
                    props.end());
        for (const auto& p : props) size += ValueSize(p);
        size = std::min<std::size_t>(size + 64, 0x7FFFFFFF);
        SetProp(props, {kPrMessageSize, PropType::Int32, static_cast<std::int64_t>(size), nullptr});

        WrittenObject w;
        const auto chunks = BuildPc(props, out, subs);
        w.bidSub = out.WriteSubnodes(subs.Entries());
        w.bidData = out.WriteData(chunks);
        w.size = static_cast<std::uint32_t>(size);
        finalProps = std::move(props);
        return w;
    }

    /// A message and its contents row, laid out into `out`.
    LaidOutMessage LayOut(const MessageData& m, BlockSink& out)
    {
        LaidOutMessage l;
        std::vector<Property> props;
        l.written = WriteMessageObject(m, props, out, l.tableFailed);
        const std::vector<Property> row = SelectColumns(props, ContentsColumns());
        l.cost = RowCost(row);
        l.row = Pack(row);
        l.flags = IntOf(FindProp(props, kPrMessageFlags));
        return l;
    }

    /// The folder a message may be added to, its rows at hand; null with a reason.
    Folder* FolderForMessages(NodeId folder)
    {
        if (closed)
            return Fail("the store is closed"), nullptr;
        Folder* f = FindFolder(folder);
        if (!f || folder == kNidRootFolder)
            return Fail("no such folder for messages"), nullptr;
        return LoadRows(*f) ? f : nullptr;
    }

    /// Why the message cannot join the folder; null when it can.
    const char* Refusal(const Folder& f, const LaidOutMessage& l) const
    {
        if (l.tableFailed)
            return "the message has more recipients or attachments than one message of a PST file can hold";
        if (f.contentsCost.heapBytes + l.cost.heapBytes > limits.contentsHeapBytes ||
            f.contentsCost.subnodes + l.cost.subnodes > limits.contentsSubnodes)
            return "the folder holds as many messages as one folder of a PST file can; add the rest to another folder";
        return nullptr;
    }

    /// Makes a message of blocks already in the file a member of the folder.
    NodeId Admit(Folder& f, const LaidOutMessage& l)
    {
        const NodeId nid = db.NewNid(kNidTypeNormalMessage);
        db.SetNode({nid, l.written.bidData, l.written.bidSub, f.nid});
        f.rows.push_back(KeepPackedRow(nid, l.row));
        f.contentsCost.heapBytes += l.cost.heapBytes;
        f.contentsCost.subnodes += l.cost.subnodes;
        ++f.count;
        if (!(l.flags & kMsgFlagRead))
            ++f.unread;
        f.contentsDirty = true;
        Touch(f);
        return nid;
    }

    // ---- reading objects ----
    bool ReadMessageObject(std::uint64_t bidData, std::uint64_t bidSub, MessageData& out)
    {
        std::vector<SubnodeEntry> subs;
        if (!db.ReadSubnodes(bidSub, subs))
            return Fail("the message's subnodes are unreadable");
        std::vector<Property> props;
        if (!ReadPc(db, bidData, subs, props, error))
            return Fail("the message is unreadable: " + error);
        Unresolve(props);
        UnmarkSubject(props);
        out = MessageData{};
        out.props.All() = std::move(props);
        auto findSub = [&](std::uint32_t nid) -> const SubnodeEntry* {
            for (const auto& s : subs)
                if (s.nid == nid)
                    return &s;
            return nullptr;
        };
        if (const SubnodeEntry* rt = findSub(kNidRecipientTable)) {
            std::vector<SubnodeEntry> tsubs;
            TcInfo info;
            if (!db.ReadSubnodes(rt->bidSub, tsubs) ||
                !ReadTc(db, rt->bidData, tsubs, info,
                        [&](std::uint32_t, std::vector<Property>& row) {
                            Unresolve(row);
                            RecipientData r;
                            r.props.All() = std::move(row);
                            out.recipients.push_back(std::move(r));
                        },
                        error))
                return Fail("the recipient table is unreadable: " + error);
        }
        if (const SubnodeEntry* at = findSub(kNidAttachmentTable)) {
            std::vector<SubnodeEntry> tsubs;
            TcInfo info;
            std::vector<std::uint32_t> ids;
            if (!db.ReadSubnodes(at->bidSub, tsubs) ||
                !ReadTc(db, at->bidData, tsubs, info,
                        [&](std::uint32_t rowId, std::vector<Property>&) { ids.push_back(rowId); }, error))
                return Fail("the attachment table is unreadable: " + error);
            for (std::uint32_t id : ids) {
                const SubnodeEntry* a = findSub(id);
                if (!a)
                    return Fail("an attachment is missing");
                std::vector<SubnodeEntry> asubs;
                std::vector<Property> ap;
                if (!db.ReadSubnodes(a->bidSub, asubs) || !ReadPc(db, a->bidData, asubs, ap, error))
                    return Fail("an attachment is unreadable: " + error);
                AttachmentData ad;
                for (auto& p : ap) {
                    if (p.id == kPrAttachDataBin && T(p.type) == T(PropType::Binary)) {
                        if (auto* s = std::get_if<std::string>(&p.value))
                            ad.data = std::move(*s);
                        continue;
                    }
                    if (p.id == kPrAttachDataBin && T(p.type) == kTypeObject) {
                        const auto* ref = std::get_if<std::string>(&p.value);
                        if (!ref || ref->size() < 8)
                            return Fail("an embedded message reference is damaged");
                        const std::uint32_t embNid = Get32(*ref, 0);
                        const SubnodeEntry* e = nullptr;
                        for (const auto& s : asubs)
                            if (s.nid == embNid)
                                e = &s;
                        if (!e)
                            return Fail("an embedded message is missing");
                        auto emb = std::make_shared<MessageData>();
                        if (!ReadMessageObject(e->bidData, e->bidSub, *emb))
                            return false;
                        ad.embedded = std::move(emb);
                        continue;
                    }
                    ad.props.All().push_back(std::move(p));
                }
                Unresolve(ad.props.All());
                out.attachments.push_back(std::move(ad));
            }
        }
        return true;
    }

    // ---- folders ----
    Folder* FindFolder(NodeId nid)
    {
        auto it = folders.find(nid);
        return it == folders.end() ? nullptr : &it->second;
    }

    void Touch(Folder& f)
    {
        f.pcDirty = true;
        if (Folder* p = FindFolder(f.parent); p && p != &f)
            p->hierDirty = true;
        modified = true;
    }

    RowRef KeepRow(NodeId nid, const std::vector<Property>& columns) { return KeepPackedRow(nid, Pack(columns)); }
    RowRef KeepPackedRow(NodeId nid, std::string_view packed)
    {
        return {nid, static_cast<std::uint32_t>(packed.size()), spill.Append(packed)};
    }

    bool RowColumns(const RowRef& r, std::vector<Property>& columns)
    {
        std::string packed;
        if (!spill.Read(r.offset, r.size, packed))
            return false;
        columns = Unpack(packed);
        return true;
    }

    bool LoadRows(Folder& f)
    {
        if (f.rowsLoaded)
            return true;
        const NbtEntry* e = db.FindNode(MakeNid(kNidTypeContentsTable, NidIndex(f.nid)));
        if (!e)
            return Fail("a folder's contents table is missing");
        std::vector<SubnodeEntry> subs;
        TcInfo info;
        std::vector<RowRef> rows;
        TableCost cost;
        if (!db.ReadSubnodes(e->bidSub, subs) ||
            !ReadTc(db, e->bidData, subs, info,
                    [&](std::uint32_t rowId, std::vector<Property>& row) {
                        rows.push_back(KeepRow(rowId, row));
                        const TableCost c = RowCost(row);
                        cost.heapBytes += c.heapBytes;
                        cost.subnodes += c.subnodes;
                    },
                    error))
            return Fail("a folder's contents table is unreadable: " + error);
        f.rows = std::move(rows);
        f.contentsCost = cost;
        f.rowsLoaded = true;
        return true;
    }

    NodeId NewFolder(NodeId nid, NodeId parent, std::u16string name, std::u16string cls)
    {
        Folder f;
        f.nid = nid;
        f.parent = parent;
        f.name = std::move(name);
        f.containerClass = std::move(cls);
        f.rowsLoaded = true;
        f.pcDirty = f.hierDirty = f.contentsDirty = f.assocMissing = true;
        folders[nid] = std::move(f);
        if (parent != nid)
            if (Folder* p = FindFolder(parent)) {
                p->children.push_back(nid);
                Touch(*p);
                p->hierDirty = true;
            }
        modified = true;
        return nid;
    }

    std::vector<Property> FolderRowProps(const Folder& f) const
    {
        std::vector<Property> p;
        p.push_back({kPrDisplayName, PropType::Unicode, f.name, nullptr});
        p.push_back({kPrContentCount, PropType::Int32, std::int64_t{f.count}, nullptr});
        p.push_back({kPrContentUnread, PropType::Int32, std::int64_t{f.unread}, nullptr});
        p.push_back({kPrSubfolders, PropType::Boolean, std::int64_t{f.children.empty() ? 0 : 1}, nullptr});
        if (!f.containerClass.empty())
            p.push_back({kPrContainerClass, PropType::Unicode, f.containerClass, nullptr});
        return p;
    }

    bool WriteFolder(Folder& f)
    {
        const std::uint32_t index = NidIndex(f.nid);
        const NodeId parent = f.parent;
        if (f.pcDirty) {
            std::uint64_t sub = 0;
            const std::uint64_t bid = WritePc(FolderRowProps(f), sub);
            ReplaceNode(f.nid, bid, sub, parent);
        }
        if (f.hierDirty) {
            std::uint64_t sub = 0;
            const std::uint64_t bid = WriteTable(HierarchyColumns(), f.children.size(),
                                                 [&](std::size_t i, std::vector<Property>& row) {
                                                     row = FolderRowProps(folders.at(f.children[i]));
                                                     return f.children[i];
                                                 },
                                                 sub);
            ReplaceNode(MakeNid(kNidTypeHierarchyTable, index), bid, sub, 0);
        }
        if (f.contentsDirty) {
            std::uint64_t sub = 0;
            // The rows are read back from the table should the folder change again.
            bool rowsRead = true;
            const std::uint64_t bid = WriteTable(ContentsColumns(), f.rows.size(),
                                                 [&](std::size_t i, std::vector<Property>& row) {
                                                     if (!RowColumns(f.rows[i], row))
                                                         rowsRead = false;
                                                     return f.rows[i].nid;
                                                 },
                                                 sub);
            if (!rowsRead)
                return Fail("the temporary copy of a folder's contents table cannot be read back");
            if (!bid)
                return Fail("a folder's contents table is too big for a PST file");
            ReplaceNode(MakeNid(kNidTypeContentsTable, index), bid, sub, 0);
            std::vector<RowRef>().swap(f.rows);
            f.rowsLoaded = false;
        }
        if (f.assocMissing) {
            std::uint64_t sub = 0;
            const std::uint64_t bid =
                WriteTable(AssocColumns(), 0, [](std::size_t, std::vector<Property>&) { return 0u; }, sub);
            ReplaceNode(MakeNid(kNidTypeAssocContentsTable, index), bid, sub, 0);
        }
        f.pcDirty = f.hierDirty = f.contentsDirty = f.assocMissing = false;
        return true;
    }

    void WriteNameMap()
    {
        std::lock_guard lock(namesLock);
        // The GUID stream always holds PSETID_Common first: some readers refuse an empty stream.
        std::string guids("\x08\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
        std::string entries, strings;
        std::vector<std::string> buckets(kNameBucketCount);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto& n = names[i];
            std::uint16_t guidIndex;
            if (n.guid == PsMapi()) {
                guidIndex = kNameGuidPsMapi;
            } else if (n.guid == PsPublicStrings()) {
                guidIndex = kNameGuidPublicStrings;
            } else {
                std::size_t g = 0;
                for (; g * 16 < guids.size(); ++g)
                    if (guids.compare(g * 16, 16, n.guid) == 0)
                        break;
                if (g * 16 == guids.size())
                    guids += n.guid.size() == 16 ? n.guid : std::string(16, '\0');
                guidIndex = static_cast<std::uint16_t>(kNameGuidFirstStream + g);
            }
            const bool isString = !n.name.empty();
            std::uint32_t key, hash;
            if (isString) {
                key = static_cast<std::uint32_t>(strings.size());
                const std::string bytes = Utf16Bytes(n.name);
                Append32(strings, static_cast<std::uint32_t>(bytes.size()));
                strings += bytes;
                while (strings.size() % 4) strings.push_back('\0');
                hash = ComputeCrcOf(bytes);
            } else {
                key = hash = n.lid;
            }
            const std::uint16_t guidAndKind = static_cast<std::uint16_t>((guidIndex << 1) | (isString ? 1 : 0));
            Append32(entries, key);
            Append16(entries, guidAndKind);
            Append16(entries, static_cast<std::uint16_t>(i));
            std::string& bucket = buckets[(hash ^ guidAndKind) % kNameBucketCount];
            Append32(bucket, hash);
            Append16(bucket, guidAndKind);
            Append16(bucket, static_cast<std::uint16_t>(i));
        }
        std::vector<Property> props;
        props.push_back({0x0001, PropType::Int32, std::int64_t{kNameBucketCount}, nullptr});
        props.push_back({0x0002, PropType::Binary, guids, nullptr});
        props.push_back({0x0003, PropType::Binary, entries, nullptr});
        props.push_back({0x0004, PropType::Binary, strings, nullptr});
        for (std::uint32_t b = 0; b < kNameBucketCount; ++b)
            props.push_back({static_cast<std::uint16_t>(0x1000 + b), PropType::Binary, buckets[b], nullptr});
        std::uint64_t sub = 0;
        const std::uint64_t bid = WritePc(props, sub);
        ReplaceNode(kNidNameToIdMap, bid, sub, 0);
        namesDirty = false;
    }

    static std::uint32_t ComputeCrcOf(const std::string& bytes);

    bool ReadNameMap()
    {
        const NbtEntry* e = db.FindNode(kNidNameToIdMap);
        if (!e)
            return Fail("the named property map is missing");
        std::vector<SubnodeEntry> subs;
        std::vector<Property> props;
        if (!db.ReadSubnodes(e->bidSub, subs) || !ReadPc(db, e->bidData, subs, props, error))
            return Fail("the named property map is unreadable: " + error);
        auto bin = [&](std::uint16_t id) -> std::string {
            const Property* p = FindProp(props, id);
            if (p)
                if (auto* s = std::get_if<std::string>(&p->value))
                    return *s;
            return {};
        };
        const std::string guids = bin(0x0002), entries = bin(0x0003), strings = bin(0x0004);
        names.assign(entries.size() / 8, NamedPropertyName{});
        for (std::size_t i = 0; i + 8 <= entries.size(); i += 8) {
            const std::uint32_t key = Get32(entries, i);
            const std::uint16_t gk = Get16(entries, i + 4);
            const std::uint16_t idx = Get16(entries, i + 6);
            if (idx >= names.size())
                return Fail("the named property map is damaged");
            NamedPropertyName n;
            const std::uint16_t g = gk >> 1;
            if (g == kNameGuidPsMapi)
                n.guid = PsMapi();
            else if (g == kNameGuidPublicStrings)
                n.guid = PsPublicStrings();
            else if (g >= kNameGuidFirstStream && (g - kNameGuidFirstStream + 1u) * 16 <= guids.size())
                n.guid = guids.substr((g - kNameGuidFirstStream) * 16, 16);
            else
                n.guid = std::string(16, '\0');
            if (gk & 1) {
                if (key + 4u > strings.size())
                    return Fail("the named property map is damaged");
                const std::uint32_t len = Get32(strings, key);
                if (key + 4u + len > strings.size())
                    return Fail("the named property map is damaged");
                n.name = Utf16FromBytes(std::string_view(strings).substr(key + 4, len));
            } else {
                n.lid = key;
            }
            names[idx] = std::move(n);
        }
        return true;
    }

    void WriteStore()
    {
        std::vector<Property> props;
        props.push_back({kPrRecordKey, PropType::Binary, storeUid, nullptr});
        props.push_back({kPrDisplayName, PropType::Unicode, displayName, nullptr});
        props.push_back({kPrIpmSubtreeEntryId, PropType::Binary, EntryId(ipm), nullptr});
        props.push_back({kPrIpmWastebasketEntryId, PropType::Binary, EntryId(deleted), nullptr});
        props.push_back({kPrFinderEntryId, PropType::Binary, EntryId(searchRoot), nullptr});
        props.push_back({kPrValidFolderMask, PropType::Int32, std::int64_t{0x89}, nullptr});
        props.push_back({kPrPstPassword, PropType::Int32, std::int64_t{0}, nullptr});
        NamedPropertyName marker{PsPublicStrings(), 0, kMarkerName};
        props.push_back({NamedId(marker), PropType::Unicode, std::u16string(u"1"), nullptr});
        std::uint64_t sub = 0;
        const std::uint64_t bid = WritePc(props, sub);
        ReplaceNode(kNidMessageStore, bid, sub, 0);
        storeDirty = false;
    }

    void WriteTemplates()
    {
        std::uint64_t sub = 0, bid = 0;
        auto emptyRows = [](std::size_t, std::vector<Property>&) { return 0u; };
        Folder blank;
        bid = WritePc(FolderRowProps(blank), sub);
        ReplaceNode(kNidNormalFolderTemplate, bid, sub, 0);
        bid = WritePc(FolderRowProps(blank), sub);
        ReplaceNode(kNidSearchFolderTemplate, bid, sub, 0);
        const std::pair<std::uint32_t, const std::vector<std::uint32_t>*> tables[] = {
            {kNidHierarchyTableTemplate, &HierarchyColumns()},
            {kNidContentsTableTemplate, &ContentsColumns()},
            {kNidAssocContentsTableTemplate, &AssocColumns()},
            {kNidSearchContentsTableTemplate, &ContentsColumns()},
            {kNidAttachmentTable, &AttachmentColumns()},
            {kNidRecipientTable, &RecipientColumns()},
        };
        for (const auto& [nid, cols] : tables) {
            bid = WriteTable(*cols, 0, emptyRows, sub);
            ReplaceNode(nid, bid, sub, 0);
        }
        // Search bookkeeping nodes: empty queues and lists.
        for (std::uint32_t nid : {kNidSearchManagementQueue, kNidSearchActivityList, kNidReserved1,
                                  kNidSearchDomainObject, kNidSearchGathererQueue, kNidSearchGathererDescriptor,
                                  kNidReserved2, kNidReserved3, kNidSearchGathererFolderQueue})
            db.SetNode({nid, 0, 0, 0});
    }

    bool Flush()
    {
        auto namesChanged = [this] {
            std::lock_guard lock(namesLock);
            return namesDirty;
        };
        if (storeDirty || namesChanged())
            WriteStore();  // may add the marker name first
        if (namesChanged())
            WriteNameMap();
        for (auto& [nid, f] : folders)
            if (!WriteFolder(f))
                return false;
        std::string why;
        if (!db.Commit(why))
            return Fail(why);
        modified = false;
        return true;
    }

    bool LoadFolders()
    {
        for (const NbtEntry& e : db.NodesOfType(kNidTypeNormalFolder)) {
            const NodeId nid = e.nid;
            std::vector<SubnodeEntry> subs;
            std::vector<Property> props;
            if (!db.ReadSubnodes(e.bidSub, subs) || !ReadPc(db, e.bidData, subs, props, error))
                return Fail("a folder is unreadable: " + error);
            for (std::uint32_t t : {kNidTypeHierarchyTable, kNidTypeContentsTable, kNidTypeAssocContentsTable})
                if (!db.FindNode(MakeNid(t, NidIndex(nid))))
                    return Fail("a folder's tables are missing");
            Folder f;
            f.nid = nid;
            f.parent = e.nidParent;
            f.name = StringOf(FindProp(props, kPrDisplayName));
            f.containerClass = StringOf(FindProp(props, kPrContainerClass));
            f.count = static_cast<std::uint32_t>(IntOf(FindProp(props, kPrContentCount)));
            f.unread = static_cast<std::uint32_t>(IntOf(FindProp(props, kPrContentUnread)));
            folders[nid] = std::move(f);
        }
        if (!FindFolder(kNidRootFolder))
            return Fail("the root folder is missing");
        for (auto& [nid, f] : folders) {
            if (nid == kNidRootFolder)
                continue;
            Folder* p = FindFolder(f.parent);
            if (!p)
                return Fail("a folder has no parent folder");
            p->children.push_back(nid);
        }
        return true;
    }

    bool LoadStore()
    {
        const NbtEntry* e = db.FindNode(kNidMessageStore);
        if (!e)
            return Fail("the message store is missing");
        std::vector<SubnodeEntry> subs;
        std::vector<Property> props;
        if (!db.ReadSubnodes(e->bidSub, subs) || !ReadPc(db, e->bidData, subs, props, error))
            return Fail("the message store is unreadable: " + error);
        NamedPropertyName marker{PsPublicStrings(), 0, kMarkerName};
        const auto m = std::find(names.begin(), names.end(), marker);
        if (m == names.end() || !FindProp(props, static_cast<std::uint16_t>(0x8000 + (m - names.begin()))))
            return Fail("this PST file was not written by this program; it is left as it is");
        displayName = StringOf(FindProp(props, kPrDisplayName));
        if (const Property* rk = FindProp(props, kPrRecordKey))
            if (auto* s = std::get_if<std::string>(&rk->value))
                storeUid = *s;
        auto nidOf = [&](std::uint16_t id) -> NodeId {
            const Property* p = FindProp(props, id);
            if (!p)
                return 0;
            const auto* s = std::get_if<std::string>(&p->value);
            return s && s->size() == 24 ? Get32(*s, 20) : 0;
        };
        ipm = nidOf(kPrIpmSubtreeEntryId);
        deleted = nidOf(kPrIpmWastebasketEntryId);
        searchRoot = nidOf(kPrFinderEntryId);
        if (storeUid.size() != 16 || !FindFolder(ipm) || !FindFolder(deleted))
            return Fail("the message store is damaged");
        for (NodeId c : folders.at(ipm).children)
            if (folders.at(c).name == u"Inbox")
                inbox = c;
        return true;
    }
};

std::uint32_t PstFile::Impl::ComputeCrcOf(const std::string& bytes)
{
    // The name hash of string-named properties is the PST checksum of the UTF-16 name.
    return ComputeCrc(bytes.data(), bytes.size(), 0);
}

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
    if (!d.db.Create(path, error))
        return nullptr;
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
        error = d.error;
        d.db.CloseFile();
        d.closed = true;
        return nullptr;
    }
    return f;
}

std::unique_ptr<PstFile> PstFile::Open(const std::wstring& path, std::string& error, const StoreLimits& limits)
{
    std::unique_ptr<PstFile> f(new PstFile());
    Impl& d = *f->m_impl;
    d.limits = limits;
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
    return f;
}

NodeId PstFile::RootFolder() const { return kNidRootFolder; }
NodeId PstFile::TopOfPersonalFolders() const { return m_impl->ipm; }
NodeId PstFile::Inbox() const { return m_impl->inbox; }
NodeId PstFile::DeletedItems() const { return m_impl->deleted; }
std::u16string PstFile::DisplayName() const { return m_impl->displayName; }
const std::string& PstFile::LastError() const { return m_impl->error; }

bool PstFile::GetFolderInfo(NodeId folder, FolderInfo& info) const
{
    auto it = m_impl->folders.find(folder);
    if (it == m_impl->folders.end())
        return m_impl->Fail("no such folder");
    const auto& f = it->second;
    info.nid = f.nid;
    info.name = f.name;
    info.contentCount = f.count;
    info.subfolderCount = static_cast<std::uint32_t>(f.children.size());
    info.containerClass = f.containerClass;
    return true;
}

std::vector<FolderInfo> PstFile::GetSubfolders(NodeId folder) const
{
    std::vector<FolderInfo> out;
    auto it = m_impl->folders.find(folder);
    if (it == m_impl->folders.end()) {
        m_impl->Fail("no such folder");
        return out;
    }
    for (NodeId c : it->second.children) {
        FolderInfo fi;
        GetFolderInfo(c, fi);
        out.push_back(std::move(fi));
    }
    return out;
}

NodeId PstFile::CreateFolder(NodeId parent, const std::u16string& name, const std::u16string& containerClass)
{
    Impl& d = *m_impl;
    if (d.closed)
        return d.Fail("the store is closed"), 0;
    Impl::Folder* p = d.FindFolder(parent);
    if (!p)
        return d.Fail("no such parent folder"), 0;
    if (name.empty())
        return d.Fail("a folder needs a name"), 0;
    for (NodeId c : p->children)
        if (d.folders.at(c).name == name)
            return d.Fail("a folder of that name exists there already"), 0;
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
    Impl::Folder* f = d.FolderForMessages(folder);
    if (!f)
        return 0;
    const LaidOutMessage l = d.LayOut(message, d.db);
    if (const char* refusal = d.Refusal(*f, l)) {
        d.db.FreeData(l.written.bidData);
        d.db.FreeSubnodes(l.written.bidSub);
        return d.Fail(refusal), 0;
    }
    return d.Admit(*f, l);
}

PreparedMessage PstFile::PrepareMessage(const MessageData& message) const
{
    Impl& d = *m_impl;
    auto data = std::make_unique<PreparedMessage::Data>(d.db);
    data->store = d.serial;
    data->message = d.LayOut(message, data->stage);
    PreparedMessage out;
    out.m_data = std::move(data);
    return out;
}

NodeId PstFile::AddPrepared(NodeId folder, PreparedMessage prepared)
{
    Impl& d = *m_impl;
    PreparedMessage::Data* p = prepared.m_data.get();
    if (!p || p->store != d.serial)
        return d.Fail("the message was not prepared for this store"), 0;
    Impl::Folder* f = d.FolderForMessages(folder);
    if (!f)
        return 0;
    if (const char* refusal = d.Refusal(*f, p->message))
        return d.Fail(refusal), 0;  // its blocks never reach the file
    d.db.PlaceStaged(p->stage);
    return d.Admit(*f, p->message);
}

std::vector<NodeId> PstFile::GetMessages(NodeId folder) const
{
    std::vector<NodeId> out;
    Impl::Folder* f = m_impl->FindFolder(folder);
    if (!f) {
        m_impl->Fail("no such folder");
        return out;
    }
    if (!m_impl->LoadRows(*f))
        return out;
    for (const auto& r : f->rows) out.push_back(r.nid);
    return out;
}

bool PstFile::ReadMessage(NodeId message, MessageData& out) const
{
    Impl& d = *m_impl;
    const NbtEntry* e = d.db.FindNode(message);
    if (!e || NidType(message) != kNidTypeNormalMessage)
        return d.Fail("no such message");
    if (!d.ReadMessageObject(e->bidData, e->bidSub, out))
        return false;
    out.props.SetBinary(kPrEntryId, d.EntryId(message));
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
    Impl::Folder* f = d.FindFolder(e->nidParent);
    if (!f || !d.LoadRows(*f))
        return d.Fail("the message's folder is missing");
    auto it = std::find_if(f->rows.begin(), f->rows.end(), [&](const auto& r) { return r.nid == message; });
    if (it != f->rows.end()) {
        std::vector<Property> props;
        if (!d.RowColumns(*it, props))
            return d.Fail("the folder's contents table cannot be read back");
        const TableCost cost = RowCost(props);
        f->contentsCost.heapBytes -= std::min(cost.heapBytes, f->contentsCost.heapBytes);
        f->contentsCost.subnodes -= std::min(cost.subnodes, f->contentsCost.subnodes);
        if (!(IntOf(Impl::FindProp(props, kPrMessageFlags)) & kMsgFlagRead) && f->unread > 0)
            --f->unread;
        f->rows.erase(it);
        if (f->count > 0)
            --f->count;
    }
    d.db.RemoveNode(message);
    f->contentsDirty = true;
    d.Touch(*f);
    return true;
}

bool PstFile::PurgeFolder(NodeId folder)
{
    Impl& d = *m_impl;
    if (d.closed)
        return d.Fail("the store is closed");
    Impl::Folder* f = d.FindFolder(folder);
    if (!f)
        return d.Fail("no such folder");
    if (!d.LoadRows(*f))
        return false;
    for (const auto& r : f->rows) d.db.RemoveNode(r.nid);
    f->rows.clear();
    f->contentsCost = {};
    f->rows.shrink_to_fit();
    f->count = f->unread = 0;
    f->contentsDirty = true;
    d.Touch(*f);
    return true;
}

bool PstFile::Close()
{
    Impl& d = *m_impl;
    if (d.closed)
        return true;
    d.closed = true;
    bool ok = true;
    if (d.writable && d.modified)
        ok = d.Flush();
    d.db.CloseFile();
    return ok;
}

}  // namespace vt::pst
