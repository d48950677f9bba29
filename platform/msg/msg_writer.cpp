/*
 * Writes one message tree as an Outlook item file in compound-file form. WriteMsg gives every
 * named property its id through NamedPropertyMap::Collect and writes the name-id storage first.
 * Writer::Message then writes the message's properties and one storage per recipient and per
 * attachment, with embedded messages written recursively inside their attachment's storage. Each
 * object's entries are gathered in a PropertyStreamBuilder while its value streams are written,
 * and its property stream is added last. A failure stops the rest of that object, but storages and
 * the file are still closed.
 */
#include "msg/msg_writer.h"

#include "msg/cfb_writer.h"
#include "msg/msg_named_map.h"
#include "msg/msg_property_stream.h"

#include <algorithm>
#include <bit>

namespace vt::msg {
namespace {

// AsBytes hands char16_t memory over as bytes, which is UTF-16LE only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "UTF-16 text is written as held in memory");

// The class id Outlook gives an item file's root and its embedded messages.
constexpr unsigned char kMessageClassId[16] = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

std::string_view AsBytes(const std::u16string& s)
{
    return {reinterpret_cast<const char*>(s.data()), s.size() * 2};
}

class Writer {
public:
    explicit Writer(NamedPropertyMap& names) : m_names(names) {}

    bool Message(CfbStorage& st, const pst::MessageData& msg, PropertyOwner owner)
    {
        PropertyStreamBuilder props(owner, {static_cast<std::uint32_t>(msg.recipients.size()),
                                            static_cast<std::uint32_t>(msg.attachments.size())});
        // The message's own properties come first; Bag writes named ones under the ids Collect
        // gave them.
        bool ok = Bag(st, msg.props, props, {});
        // Only the top message gets a default store-support mask, and only when its bag has none.
        if (owner == PropertyOwner::TopMessage && !msg.props.Find(msgtag::kStoreSupportMask))
            props.AddFixed(Tag(msgtag::kStoreSupportMask, 0x0003), msgtag::kStoreUnicodeOk);
        // Recipients and attachments are numbered by position; the first failure ends both loops.
        for (std::size_t i = 0; ok && i < msg.recipients.size(); ++i)
            ok = Recipient(st, msg.recipients[i], static_cast<std::uint32_t>(i));
        for (std::size_t i = 0; ok && i < msg.attachments.size(); ++i)
            ok = Attachment(st, msg.attachments[i], static_cast<std::uint32_t>(i));
        return ok && st.AddStream(kPropertyStreamName, props.Bytes());
    }

private:
    static std::uint32_t Tag(std::uint16_t id, std::uint16_t type) { return (std::uint32_t{id} << 16) | type; }

    bool Recipient(CfbStorage& parent, const pst::RecipientData& r, std::uint32_t index)
    {
        CfbStorage st = parent.AddStorage(RecipientStorageName(index));
        if (st.IsNull())
            return false;
        PropertyStreamBuilder props(PropertyOwner::Part);
        // RowId is skipped from the bag and set to the index, so it matches the storage name.
        bool ok = Bag(st, r.props, props, {msgtag::kRowId});
        props.AddFixed(Tag(msgtag::kRowId, 0x0003), index);
        ok = ok && st.AddStream(kPropertyStreamName, props.Bytes());
        // The storage is closed even when writing failed.
        return st.Close() && ok;
    }

    bool Attachment(CfbStorage& parent, const pst::AttachmentData& a, std::uint32_t index)
    {
        CfbStorage st = parent.AddStorage(AttachmentStorageName(index));
        if (st.IsNull())
            return false;
        PropertyStreamBuilder props(PropertyOwner::Part);
        // AttachNum and the data are set here rather than copied from the bag. AttachMethod is
        // copied when present, otherwise it is 5 for an embedded message and 1 for any other.
        bool ok = Bag(st, a.props, props, {msgtag::kAttachNum, msgtag::kAttachDataBin});
        props.AddFixed(Tag(msgtag::kAttachNum, 0x0003), index);
        if (!a.props.Find(msgtag::kAttachMethod))
            props.AddFixed(Tag(msgtag::kAttachMethod, 0x0003), a.embedded ? 5 : 1);
        if (ok && a.embedded) {
            const std::uint32_t tag = Tag(msgtag::kAttachDataBin, kTypeObject);
            // An embedded message is a storage named with the object type, holding a full message
            // with the embedded-message header; its entry size is 0xFFFFFFFF.
            CfbStorage inner = st.AddStorage(ValueStreamName(tag));
            ok = !inner.IsNull();
            if (ok) {
                inner.SetClassId(kMessageClassId);
                ok = Message(inner, *a.embedded, PropertyOwner::EmbeddedMessage);
                ok = inner.Close() && ok;
            }
            props.AddVariable(tag, 0xFFFFFFFFu);
        } else if (ok) {
            const std::uint32_t tag = Tag(msgtag::kAttachDataBin, 0x0102);
            CfbStream value = st.OpenStream(ValueStreamName(tag));
            // The data is streamed from its source in pieces, never held whole here; the entry
            // size is the data size clamped to 32 bits.
            ok = !value.IsNull() && a.ReadData([&](std::string_view piece) { return WritePieces(value, piece); });
            ok = value.Close() && ok;
            props.AddVariable(tag, static_cast<std::uint32_t>(std::min<std::uint64_t>(a.DataSize(), 0xFFFFFFFFu)));
        }
        ok = ok && st.AddStream(kPropertyStreamName, props.Bytes());
        return st.Close() && ok;
    }

    /// Writes every property of `bag` (but those in `skip`, which the writer sets itself) into `props` and,
    /// for variable-size values, into their streams.
    bool Bag(CfbStorage& st, const pst::PropertyBag& bag, PropertyStreamBuilder& props,
             std::initializer_list<std::uint16_t> skip)
    {
        for (const pst::Property& p : bag.All()) {
            std::uint16_t id = p.id;
            if (p.named) {
                // A named property takes its file id, and 0 means the map is full, so the property
                // is dropped. The skip list applies only to properties without a name.
                id = m_names.IdOf(*p.named);
                if (!id)
                    continue;
            } else if (std::find(skip.begin(), skip.end(), id) != skip.end()) {
                continue;
            }
            const std::uint16_t type = static_cast<std::uint16_t>(p.type);
            const std::uint32_t tag = Tag(id, type);
            // A fixed type is written only when it holds an integer value; any other value is left
            // out.
            if (IsFixedType(type)) {
                if (const auto* v = std::get_if<std::int64_t>(&p.value))
                    props.AddFixed(tag, *v);
                continue;
            }
            // One failed variable value fails the whole object.
            if (!Variable(st, p, tag, props))
                return false;
        }
        return true;
    }

    bool Variable(CfbStorage& st, const pst::Property& p, std::uint32_t tag, PropertyStreamBuilder& props)
    {
        if (const auto* content = std::get_if<pst::ValueContent>(&p.value)) {
            // A big value left where it came from: read into its stream piece by piece.
            if (!*content || (p.type != pst::PropType::Unicode && p.type != pst::PropType::Binary))
                return true;
            // A Unicode size counts a 2-byte terminator on top of the content's own size.
            const std::uint64_t size = (*content)->Size() + (p.type == pst::PropType::Unicode ? 2 : 0);
            props.AddVariable(tag, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)));
            CfbStream value = st.OpenStream(ValueStreamName(tag));
            const bool ok = !value.IsNull() &&
                            (*content)->Read([&](std::string_view piece) { return WritePieces(value, piece); });
            return value.Close() && ok;
        }
        switch (p.type) {
        case pst::PropType::Unicode: {
            const auto* s = std::get_if<std::u16string>(&p.value);
            if (!s)
                return true;
            // The size counts a 2-byte terminator the stream does not hold: "Hi" gives 6, with 4
            // bytes in the stream.
            props.AddVariable(tag, static_cast<std::uint32_t>(s->size() * 2 + 2));
            return Stream(st, ValueStreamName(tag), AsBytes(*s));
        }
        case pst::PropType::String8:
        case pst::PropType::Binary:
        case pst::PropType::Guid: {
            const auto* s = std::get_if<std::string>(&p.value);
            if (!s)
                return true;
            // A String8 size counts one terminator byte beyond the bytes written.
            const std::uint32_t extra = p.type == pst::PropType::String8 ? 1 : 0;
            props.AddVariable(tag, static_cast<std::uint32_t>(s->size() + extra));
            return Stream(st, ValueStreamName(tag), *s);
        }
        case pst::PropType::MultiUnicode: {
            const auto* v = std::get_if<std::vector<std::u16string>>(&p.value);
            if (!v)
                return true;
            // Each value gets a stream of its own ending in a 2-byte terminator, and the main
            // stream holds one 4-byte length per value, so 3 values give an entry size of 12.
            std::string lengths;
            for (std::size_t i = 0; i < v->size(); ++i) {
                const std::u16string& s = (*v)[i];
                const std::uint32_t n = static_cast<std::uint32_t>(s.size() * 2 + 2);
                for (int k = 0; k < 4; ++k)
                    lengths.push_back(static_cast<char>((n >> (8 * k)) & 0xFF));
                std::string value(AsBytes(s));
                value.append(2, '\0');
                if (!Stream(st, MultiValueStreamName(tag, static_cast<std::uint32_t>(i)), value))
                    return false;
            }
            props.AddVariable(tag, static_cast<std::uint32_t>(lengths.size()));
            return Stream(st, ValueStreamName(tag), lengths);
        }
        default:
            return true;  // a type this file format has no place for here: left out
        }
    }

    static bool Stream(CfbStorage& st, const std::string& name, std::string_view bytes)
    {
        CfbStream s = st.OpenStream(name);
        return !s.IsNull() && WritePieces(s, bytes) && s.Close();
    }

    /// Writes `bytes` in pieces of 1 MiB: the stream holds what it has not written yet, so one big write would
    /// be copied whole.
    static bool WritePieces(CfbStream& s, std::string_view bytes)
    {
        constexpr std::size_t kPiece = 1u << 20;
        // Empty bytes make no write call and succeed.
        for (std::size_t at = 0; at < bytes.size(); at += kPiece)
            if (!s.Write(bytes.substr(at, kPiece)))
                return false;
        return true;
    }

    NamedPropertyMap& m_names;
};

}  // namespace

bool WriteMsg(const pst::MessageData& message, ExportFile& out, std::string& error)
{
    // Fails before anything is written when the output is not open.
    if (!out.IsOpen()) {
        error = "the output file is not open";
        return false;
    }
    CfbFile file;
    if (!file.Create(out, "item.msg", error))
        return false;
    NamedPropertyMap names;
    // Collect runs before WriteStorage so the storage holds every name Bag will later look up.
    names.Collect(message);
    CfbStorage& root = file.Root();
    root.SetClassId(kMessageClassId);
    Writer writer(names);
    bool ok = names.WriteStorage(root);
    ok = ok && writer.Message(root, message, PropertyOwner::TopMessage);
    // The file is closed even after a failure, and the error includes the output's write error
    // when there is one.
    ok = file.Close() && ok;
    if (!ok)
        error = "cannot write the item file" + (out.WriteError().empty() ? std::string() : ": " + out.WriteError());
    return ok;
}

bool WriteMsgFile(const pst::MessageData& message, const std::wstring& path, std::string& error)
{
    ExportFile out;
    if (!out.Open(path, ExportFile::Mode::Replace, error))
        return false;
    if (!WriteMsg(message, out, error))
        return false;
    // Commit runs only after the whole item was written.
    return out.Commit(error);
}

}  // namespace vt::msg
