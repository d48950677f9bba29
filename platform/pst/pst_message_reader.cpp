// Messages read back from node data.
#include "pst_message_reader.h"

#include "pst_bytes.h"
#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_name_map.h"
#include "pst_prop_values.h"
#include "pst_tags.h"

namespace vt::pst {

using namespace layout;

namespace {

// Attached messages nest; a damaged store could make them nest without end.
constexpr int kMaxNesting = 32;

// Undoes the marker that the writer puts on subjects. An unnamed Unicode subject that starts with
// U+0001 loses its first two characters, the marker and the prefix-length character. Named
// properties, other types, and subjects shorter than two characters are left as they are.
void UnmarkSubject(std::vector<Property>& props)
{
    for (auto& p : props) {
        if (p.named || p.id != tag::kSubject || p.type != PropType::Unicode)
            continue;
        auto* text = std::get_if<std::u16string>(&p.value);
        if (text && text->size() >= 2 && (*text)[0] == u'\x01')
            text->erase(0, 2);
    }
}

// Linear search that returns the first entry with that nid, or null when no entry has it.
const SubnodeEntry* FindSub(const std::vector<SubnodeEntry>& subs, std::uint32_t nid)
{
    for (const auto& s : subs)
        if (s.nid == nid)
            return &s;
    return nullptr;
}

// Always returns false, so a caller can write `return Fail(error, ...)` in one line.
bool Fail(std::string& error, std::string why)
{
    error = std::move(why);
    return false;
}

// Reads the message's property context, then its recipient table, then its attachment table and
// the property context of each attachment. Attached messages are read by recursing one level
// deeper. The first failure stops the whole read, and `out` can then be left partly filled.
bool ReadObject(const BlockSource& src, const NameToIdMap& names, std::uint64_t bidData, std::uint64_t bidSub,
                MessageData& out, std::string& error, int depth)
{
    // The top message is read at depth 0, so depths 0 through 32 are accepted and depth 33 fails.
    if (depth > kMaxNesting)
        return Fail(error, "attached messages nest too deep");
    std::vector<SubnodeEntry> subs;
    if (!src.ReadSubnodes(bidSub, subs))
        return Fail(error, "the message's subnodes are unreadable");
    std::vector<Property> props;
    std::string why;
    if (!ReadPc(src, bidData, subs, props, why))
        return Fail(error, "the message is unreadable: " + why);
    names.NameProperties(props);
    UnmarkSubject(props);
    // `out` is cleared only after the message's own property context has been read.
    out = MessageData{};
    out.props.All() = std::move(props);
    if (const SubnodeEntry* rt = FindSub(subs, kNidRecipientTable)) {
        std::vector<SubnodeEntry> tsubs;
        TcInfo info;
        // Each table row becomes one recipient, in table order, and the row id is not used.
        if (!src.ReadSubnodes(rt->bidSub, tsubs) ||
            !ReadTc(src, rt->bidData, tsubs, info,
                    [&](std::uint32_t, std::vector<Property>& row) {
                        names.NameProperties(row);
                        RecipientData r;
                        r.props.All() = std::move(row);
                        out.recipients.push_back(std::move(r));
                    },
                    why))
            return Fail(error, "the recipient table is unreadable: " + why);
    }
    if (const SubnodeEntry* at = FindSub(subs, kNidAttachmentTable)) {
        std::vector<SubnodeEntry> tsubs;
        TcInfo info;
        std::vector<std::uint32_t> ids;
        // Only the row ids are collected here. Each id is looked up as the nid of a subnode of
        // this message, and that subnode holds the attachment's full property context.
        if (!src.ReadSubnodes(at->bidSub, tsubs) ||
            !ReadTc(src, at->bidData, tsubs, info,
                    [&](std::uint32_t rowId, std::vector<Property>&) { ids.push_back(rowId); }, why))
            return Fail(error, "the attachment table is unreadable: " + why);
        for (std::uint32_t id : ids) {
            const SubnodeEntry* a = FindSub(subs, id);
            if (!a)
                return Fail(error, "an attachment is missing");
            std::vector<SubnodeEntry> asubs;
            std::vector<Property> ap;
            if (!src.ReadSubnodes(a->bidSub, asubs) || !ReadPc(src, a->bidData, asubs, ap, why))
                return Fail(error, "an attachment is unreadable: " + why);
            AttachmentData ad;
            for (auto& p : ap) {
                // Attachment bytes stored as a binary value go to `ad.data` and are not kept as a
                // property.
                if (p.id == tag::kAttachDataBin && TypeCode(p.type) == TypeCode(PropType::Binary)) {
                    if (auto* s = std::get_if<std::string>(&p.value))
                        ad.data = std::move(*s);
                    continue;
                }
                // An object value is the reference to an embedded message. Its first 4 bytes are a
                // subnode nid, which is looked up among the attachment's own subnodes and not the
                // message's.
                if (p.id == tag::kAttachDataBin && TypeCode(p.type) == kTypeObject) {
                    const auto* ref = std::get_if<std::string>(&p.value);
                    if (!ref || ref->size() < 8)
                        return Fail(error, "an embedded message reference is damaged");
                    const SubnodeEntry* e = FindSub(asubs, Get32(*ref, 0));
                    if (!e)
                        return Fail(error, "an embedded message is missing");
                    auto emb = std::make_shared<MessageData>();
                    // `error` is passed straight through, so the innermost reason reaches the
                    // caller without a prefix.
                    if (!ReadObject(src, names, e->bidData, e->bidSub, *emb, error, depth + 1))
                        return false;
                    ad.embedded = std::move(emb);
                    continue;
                }
                ad.props.All().push_back(std::move(p));
            }
            names.NameProperties(ad.props.All());
            out.attachments.push_back(std::move(ad));
        }
    }
    return true;
}

}  // namespace

bool ReadMessageObject(const BlockSource& src, const NameToIdMap& names, std::uint64_t bidData, std::uint64_t bidSub,
                       MessageData& out, std::string& error)
{
    return ReadObject(src, names, bidData, bidSub, out, error, 0);
}

}  // namespace vt::pst
