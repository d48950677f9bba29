// MessageWriter: messages, recipients, attachments and attached messages as node data.
#include "pst_message_writer.h"

#include "pst_bytes.h"
#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_name_map.h"
#include "pst_prop_values.h"
#include "pst_tags.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string_view>
#include <random>

namespace vt::pst {

using namespace layout;

namespace {

// Shorthand for the numeric type code of a PropType, which is the form PresetValue stores.
constexpr std::uint16_t T(PropType t) { return TypeCode(t); }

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
        if (p.id == tag::kSubject)
            subject = &p;
        else if (p.id == tag::kSubjectPrefix)
            if (const auto* v = std::get_if<std::u16string>(&p.value))
                prefix = *v;
    }
    auto* value = subject ? std::get_if<std::u16string>(&subject->value) : nullptr;
    if (!value || value->empty())
        return;
    std::u16string& text = *value;
    std::size_t prefixLength = 0;
    // The prefix counts only if the subject really starts with it. For example, prefix "RE: " and
    // subject "RE: Hi" are stored as U+0001, char 5, "RE: Hi". With no matching prefix the second
    // char is 1. The size limit keeps prefixLength + 1 within a char16_t.
    if (!prefix.empty() && prefix.size() < 0xFFFE && text.compare(0, prefix.size(), prefix) == 0)
        prefixLength = prefix.size();
    text = std::u16string{u'\x01', static_cast<char16_t>(prefixLength + 1)} + text;
}

// A value that goes to a subnode of its own and can be written from where it is: text or bytes too big for
// the heap. Lists are small enough to be encoded whole.
bool IsBigValue(const Property& p)
{
    if (p.type != PropType::Unicode && p.type != PropType::String8 && p.type != PropType::Binary)
        return false;
    // Only a value larger than kHnMaxAlloc counts, so a value of exactly that size stays on the
    // heap.
    return VariableSize(p) > kHnMaxAlloc;
}

// Writes a big value as the stream its subnode holds (the bytes BuildPc would store for it); a value left where
// it came from is read from there block by block (`failed` set when it cannot be).
std::uint64_t WriteBigValue(const Property& p, BlockSink& out, bool& failed)
{
    // Tries the value holders in order: bytes, then text, then content read from its source. Any
    // other value writes nothing and returns 0 without touching `failed`.
    if (const auto* bytes = std::get_if<std::string>(&p.value))
        return out.WriteStream(std::string_view(*bytes));
    if (const auto* text = std::get_if<std::u16string>(&p.value))
        return out.WriteStream(std::u16string_view(*text));
    if (const auto* content = std::get_if<ValueContent>(&p.value); content && *content) {
        bool read = false;
        const std::uint64_t bid = out.WriteStream([&](const BytePieceSink& sink) { return (*content)->Read(sink); },
                                                  read);
        // `failed` is only ever set here and never cleared, so one flag collects failures across
        // many values.
        failed = failed || !read;
        return bid;
    }
    return 0;
}

// Names the ids kept in the property list as well as their table columns.
std::vector<std::uint32_t> KeptTags(const std::vector<std::uint32_t>& columns, std::initializer_list<std::uint16_t> ids)
{
    std::vector<std::uint32_t> out = columns;
    // Each id becomes a tag with type 0, because Resolve compares only the high 16 bits of the
    // kept tags.
    for (const std::uint16_t id : ids) out.push_back(std::uint32_t{id} << 16);
    return out;
}

}  // namespace

std::int64_t NowFileTime()
{
    using namespace std::chrono;
    // FILETIME counts 100-ns ticks since 1601. Microseconds times 10 gives ticks, and the constant
    // is the 1601 to 1970 offset in ticks.
    const auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return since1970 * 10 + 116444736000000000LL;
}

std::string RandomBytes(std::size_t n)
{
    // One generator per thread, seeded once. Each byte keeps only the low 8 bits of a 64-bit draw.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

std::vector<Property> MessageWriter::Resolve(const PropertyBag& bag) const
{
    std::vector<BigValue> none;
    // With an empty keep list, `leaveBig` is false, so nothing is moved into `none`.
    return Resolve(bag, {}, none);
}

std::vector<Property> MessageWriter::Resolve(const PropertyBag& bag, const std::vector<std::uint32_t>& keep,
                                             std::vector<BigValue>& big) const
{
    // Big values are split off only when the caller names the tags that must stay in the list.
    const bool leaveBig = !keep.empty();
    std::vector<Property> out;
    for (const auto& p : bag.All()) {
        std::uint16_t id = p.id;
        if (p.named) {
            // A named property takes the id from the store's name map. An id of 0 means it has no
            // mapping, and the property is dropped.
            id = m_names.IdOf(*p.named);
            if (id == 0)
                continue;
        } else if (p.id >= 0x8000 || p.id == 0) {
            continue;  // an unnamed id in the named range means nothing in this store
        }
        // A later value of an id replaces an earlier one, wherever that one went.
        out.erase(std::remove_if(out.begin(), out.end(), [&](const Property& r) { return r.id == id; }), out.end());
        // Removing both lists' entries means a second value for the same id replaces the first,
        // whether the first went to `out` or to `big`.
        big.erase(std::remove_if(big.begin(), big.end(), [&](const BigValue& b) { return b.id == id; }), big.end());
        if (leaveBig && IsBigValue(p) &&
            std::none_of(keep.begin(), keep.end(), [&](std::uint32_t t) { return (t >> 16) == id; })) {
            // `big` keeps a pointer into `bag`, so `bag` must outlive its use.
            big.push_back({id, &p});
            continue;
        }
        Property q = p;
        q.id = id;
        q.named.reset();
        out.push_back(std::move(q));
    }
    return out;
}

std::uint64_t ValueBytes(const MessageData& m)
{
    std::uint64_t n = 0;
    for (const auto& p : m.props.All()) n += VariableSize(p);
    for (const auto& r : m.recipients)
        for (const auto& p : r.props.All()) n += VariableSize(p);
    for (const auto& a : m.attachments) {
        for (const auto& p : a.props.All()) n += VariableSize(p);
        n += a.DataSize();
        if (a.embedded)
            n += ValueBytes(*a.embedded);
    }
    return n;
}

// Writes the recipient table, then each attachment with its own property context and subnodes
// (embedded messages first, by recursion), then the attachment table, and last the message's
// property context. `size` sums the values of all parts and becomes kMessageSize.
WrittenObject MessageWriter::WriteObject(const MessageData& m, std::vector<Property>& finalProps, BlockSink& out,
                                         bool& failed) const
{
    // Big values (the body, say) are written straight from the message, not copied into the property list.
    std::vector<BigValue> big;
    std::vector<Property> props =
        Resolve(m.props, KeptTags(ContentsColumns(), {tag::kSubject, tag::kSubjectPrefix, tag::kEntryId}), big);
    MarkSubject(props);
    SubnodeList subs;
    std::size_t size = 0;

    // Recipients: the table holds every recipient property.
    std::vector<std::vector<Property>> recips;
    // Each recipient's tags are appended to the standard recipient columns, so every tag that any
    // recipient has becomes a column.
    std::vector<std::uint32_t> recipCols = RecipientColumns();
    for (const auto& r : m.recipients) {
        auto rp = Resolve(r.props);
        // Missing recipient properties get defaults: a mail user, not responsible, no rich info, a
        // To recipient.
        if (!FindProp(rp, tag::kObjectType))
            rp.push_back({tag::kObjectType, PropType::Int32, std::int64_t{tag::kObjectTypeMailUser}, nullptr});
        if (!FindProp(rp, tag::kDisplayType))
            rp.push_back({tag::kDisplayType, PropType::Int32, std::int64_t{tag::kDisplayTypeMailUser}, nullptr});
        if (!FindProp(rp, tag::kResponsibility))
            rp.push_back({tag::kResponsibility, PropType::Boolean, std::int64_t{0}, nullptr});
        if (!FindProp(rp, tag::kSendRichInfo))
            rp.push_back({tag::kSendRichInfo, PropType::Boolean, std::int64_t{0}, nullptr});
        if (!FindProp(rp, tag::kRecipientType))
            rp.push_back({tag::kRecipientType, PropType::Int32, std::int64_t{tag::kRecipientTo}, nullptr});
        for (const auto& p : rp) {
            recipCols.push_back(Tag(p));
            size += ValueSize(p);
        }
        recips.push_back(std::move(rp));
    }
    {
        std::uint64_t sub = 0;
        // This is written even with no recipients, so every message gets a recipient table subnode
        // under kNidRecipientTable.
        const std::uint64_t bid = WriteTcNode(recipCols, recips.size(),
                                            [&](std::size_t i, std::vector<Property>& row) {
                                                row = recips[i];
                                                return static_cast<std::uint32_t>(i);
                                            },
                                            out, failed, sub);
        subs.AddFixed(kNidRecipientTable, bid, sub);
        recips.clear();
    }

    // Attachments, each a subnode with its own property context.
    std::vector<std::pair<std::uint32_t, std::vector<Property>>> attRows;
    for (std::size_t i = 0; i < m.attachments.size(); ++i) {
        const auto& a = m.attachments[i];
        std::vector<BigValue> attBig;
        auto ap = Resolve(a.props,
                          KeptTags(AttachmentColumns(),
                                   {tag::kAttachLongFilename, tag::kAttachFilename, tag::kAttachDataBin}),
                          attBig);
        SubnodeList attSubs;
        std::vector<PresetValue> preset;
        std::size_t attSize = 0;
        for (const auto& p : ap) attSize += ValueSize(p);
        for (const auto& b : attBig) {
            attSize += ValueSize(*b.source);
            // Each big attachment value is written now and referenced from the attachment's
            // property context by a fresh nid from attSubs.Add.
            preset.push_back({b.id, T(b.source->type), attSubs.Add(WriteBigValue(*b.source, out, failed)), {}});
        }
        if (a.embedded) {
            std::vector<Property> embProps;
            const WrittenObject w = WriteObject(*a.embedded, embProps, out, failed);
            // The embedded message's nid uses index 0x400 + i, so attachment 2 gets index 0x402.
            const std::uint32_t embNid = MakeNid(kNidTypeNormalMessage, 0x400 + static_cast<std::uint32_t>(i));
            attSubs.AddFixed(embNid, w.bidData, w.bidSub);
            std::string ref;
            // The object reference is a 4-byte nid followed by a 4-byte size, the 8 bytes the
            // reader requires.
            Append32(ref, embNid);
            Append32(ref, w.size);
            preset.push_back({tag::kAttachDataBin, kTypeObject, 0, ref});
            SetProp(ap, {tag::kAttachMethod, PropType::Int32, std::int64_t{tag::kAttachEmbeddedMessage}, nullptr});
            attSize += w.size;
        } else {
            std::uint32_t hnid = 0;
            // Content larger than kHnMaxAlloc is streamed into its own subnode, and smaller
            // content is read whole into the property. Plain `data` follows the same split.
            if (a.content && a.content->Size() > kHnMaxAlloc) {
                // Read from where it was imported, block by block.
                bool read = false;
                hnid = attSubs.Add(out.WriteStream([&](const BytePieceSink& sink) { return a.content->Read(sink); },
                                                   read));
                failed = failed || !read;
                preset.push_back({tag::kAttachDataBin, T(PropType::Binary), hnid, {}});
            } else if (a.content) {
                std::string bytes;
                // A failed read sets `failed` but still stores whatever bytes were appended.
                failed = failed || !a.content->Read([&](std::string_view piece) {
                    bytes.append(piece);
                    return true;
                });
                SetProp(ap, {tag::kAttachDataBin, PropType::Binary, std::move(bytes), nullptr});
            } else if (a.data.size() > kHnMaxAlloc) {
                hnid = attSubs.Add(out.WriteStream(a.data));
                preset.push_back({tag::kAttachDataBin, T(PropType::Binary), hnid, {}});
            } else {
                SetProp(ap, {tag::kAttachDataBin, PropType::Binary, a.data, nullptr});
            }
            // Only attachments that are not embedded default to by-value; embedded ones always
            // have their method overwritten above.
            if (!FindProp(ap, tag::kAttachMethod))
                ap.push_back({tag::kAttachMethod, PropType::Int32, std::int64_t{tag::kAttachByValue}, nullptr});
            attSize += a.DataSize();
        }
        if (!FindProp(ap, tag::kRenderingPosition))
            ap.push_back({tag::kRenderingPosition, PropType::Int32, std::int64_t{-1}, nullptr});
        // A missing short filename is copied from the long filename when there is one.
        if (!FindProp(ap, tag::kAttachFilename)) {
            if (const Property* lf = FindProp(ap, tag::kAttachLongFilename))
                ap.push_back({tag::kAttachFilename, PropType::Unicode, lf->value, nullptr});
        }
        // Any given kAttachSize is overwritten with the sum of resolved values, big values, and
        // the data or embedded message size.
        SetProp(ap, {tag::kAttachSize, PropType::Int32, static_cast<std::int64_t>(attSize), nullptr});
        // BuildPc comes before WriteSubnodes because it can add entries to attSubs, and those
        // entries must be in the written subnode tree.
        const auto chunks = BuildPc(ap, out, attSubs, preset);
        const std::uint64_t attSub = out.WriteSubnodes(attSubs.Entries());
        const std::uint64_t attData = out.WriteData(chunks);
        // Attachment nids use index 0x1000 + i. The same nid is the attachment table's row id,
        // which the reader uses to find the subnode.
        const std::uint32_t attNid = MakeNid(kNidTypeAttachment, 0x1000 + static_cast<std::uint32_t>(i));
        subs.AddFixed(attNid, attData, attSub);
        attRows.push_back({attNid, SelectColumns(ap, AttachmentColumns())});
        size += attSize;
    }
    // Unlike the recipient table, the attachment table is written only when there are attachments.
    if (!attRows.empty()) {
        std::uint64_t sub = 0;
        const std::uint64_t bid = WriteTcNode(AttachmentColumns(), attRows.size(),
                                            [&](std::size_t i, std::vector<Property>& row) {
                                                row = attRows[i].second;
                                                return attRows[i].first;
                                            },
                                            out, failed, sub);
        subs.AddFixed(kNidAttachmentTable, bid, sub);
    }

    // The message's own properties, with what the store owns filled in.
    if (!FindProp(props, tag::kMessageClass))
        props.push_back({tag::kMessageClass, PropType::Unicode, std::u16string(u"IPM.Note"), nullptr});
    // Flags default to read when absent. The has-attach bit and kHasAttach are then forced to
    // match whether attachments exist.
    std::int64_t flags = IntOf(FindProp(props, tag::kMessageFlags), tag::kMessageFlagRead);
    flags = m.attachments.empty() ? (flags & ~std::int64_t{tag::kMessageFlagHasAttach})
                                  : (flags | tag::kMessageFlagHasAttach);
    SetProp(props, {tag::kMessageFlags, PropType::Int32, flags, nullptr});
    SetProp(props, {tag::kHasAttach, PropType::Boolean, std::int64_t{m.attachments.empty() ? 0 : 1}, nullptr});
    const std::int64_t now = NowFileTime();
    if (!FindProp(props, tag::kCreationTime))
        props.push_back({tag::kCreationTime, PropType::SysTime, now, nullptr});
    if (!FindProp(props, tag::kLastModificationTime))
        props.push_back({tag::kLastModificationTime, PropType::SysTime, now, nullptr});
    if (!FindProp(props, tag::kSearchKey))
        props.push_back({tag::kSearchKey, PropType::Binary, RandomBytes(16), nullptr});
    // The entry id is removed, so neither the stored context nor `finalProps` contains it.
    props.erase(std::remove_if(props.begin(), props.end(), [](const Property& p) { return p.id == tag::kEntryId; }),
                props.end());
    for (const auto& p : props) size += ValueSize(p);
    for (const auto& b : big) size += ValueSize(*b.source);
    // 64 bytes are added and the result is capped at 0x7FFFFFFF to fit the Int32 property. For
    // example, 1000 bytes of values give 1064.
    size = std::min<std::size_t>(size + 64, 0x7FFFFFFF);
    SetProp(props, {tag::kMessageSize, PropType::Int32, static_cast<std::int64_t>(size), nullptr});

    std::vector<PresetValue> preset;
    // The message's own big values are written only after `size` is known, each under a nid from
    // subs.Add.
    for (const auto& b : big)
        preset.push_back({b.id, T(b.source->type), subs.Add(WriteBigValue(*b.source, out, failed)), {}});
    WrittenObject w;
    // BuildPc runs before WriteSubnodes because it can add to `subs`.
    const auto chunks = BuildPc(props, out, subs, preset);
    w.bidSub = out.WriteSubnodes(subs.Entries());
    w.bidData = out.WriteData(chunks);
    w.size = static_cast<std::uint32_t>(size);
    finalProps = std::move(props);
    return w;
}

// Writes the message first, then builds its contents-table row from the final property list. The
// cost, the packed row and the flags all come from that list, so they match what was stored.
LaidOutMessage MessageWriter::LayOut(const MessageData& m, BlockSink& out) const
{
    LaidOutMessage l;
    std::vector<Property> props;
    l.written = WriteObject(m, props, out, l.tableFailed);
    const std::vector<Property> row = SelectColumns(props, ContentsColumns());
    l.cost = RowCost(row);
    l.row = PackRow(row);
    l.flags = IntOf(FindProp(props, tag::kMessageFlags));
    return l;
}

}  // namespace vt::pst
