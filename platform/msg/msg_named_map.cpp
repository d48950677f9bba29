/*
 * Gives the named properties of a message tree their file-local ids and writes the storage that
 * maps those ids back to names. Collect walks the message, its recipients, its attachments and
 * embedded messages in order. IdOf gives each new name the next id from 0x8000 and records its
 * GUID index, so the order of first sighting is the id order. WriteStorage writes only what was
 * collected, so a name first seen after it is missing from the storage.
 */
#include "msg/msg_named_map.h"

#include "msg/msg_property_stream.h"
#include "pst/pst_crc.h"

#include <algorithm>
#include <map>

namespace vt::msg {
namespace {

// Little-endian, like every number in the storage.
void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string GuidBytes(std::uint32_t data1)
{
    // {data1-0000-0000-C000-000000000046}
    std::string g;
    // Data1 little-endian, Data2 and Data3 zero, then the eight bytes of Data4.
    PutU32(g, data1);
    g.append(4, '\0');
    g.push_back(static_cast<char>(0xC0));
    g.append(6, '\0');
    g.push_back(static_cast<char>(0x46));
    return g;
}

// UTF-16LE bytes, low byte first, with no terminator.
std::string Utf16Le(const std::u16string& s)
{
    std::string out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// Only the side effect matters: each named property gets its id.
void CollectBag(NamedPropertyMap& map, const pst::PropertyBag& bag)
{
    for (const pst::Property& p : bag.All())
        if (p.named)
            map.IdOf(*p.named);
}

}  // namespace

std::string PsMapiGuid()
{
    return GuidBytes(0x00020328);
}

std::string PsPublicStringsGuid()
{
    return GuidBytes(0x00020329);
}

std::uint16_t NamedPropertyMap::GuidIndex(const std::string& guid)
{
    // The two standard sets keep fixed indexes 1 and 2 and never enter the GUID stream. Any other
    // GUID gets 3 plus its position there and is added on first sight.
    if (guid == PsMapiGuid())
        return 1;
    if (guid == PsPublicStringsGuid())
        return 2;
    auto it = std::find(m_guids.begin(), m_guids.end(), guid);
    if (it == m_guids.end()) {
        m_guids.push_back(guid);
        it = m_guids.end() - 1;
    }
    return static_cast<std::uint16_t>(3 + (it - m_guids.begin()));
}

std::uint16_t NamedPropertyMap::IdOf(const pst::NamedPropertyName& name)
{
    auto it = std::find(m_names.begin(), m_names.end(), name);
    if (it != m_names.end())
        return static_cast<std::uint16_t>(0x8000 + (it - m_names.begin()));
    // After 0x7FFF names (ids up to 0xFFFE) a new name gets 0, which Writer::Bag skips.
    if (m_names.size() >= 0x7FFF)
        return 0;
    std::string guid = name.guid;
    // The GUID is padded or cut to the 16 bytes the stream stores; the lookup above still compares
    // the name as given.
    guid.resize(16, '\0');
    m_guidIndex.push_back(GuidIndex(guid));
    m_names.push_back(name);
    return static_cast<std::uint16_t>(0x8000 + m_names.size() - 1);
}

void NamedPropertyMap::Collect(const pst::MessageData& message)
{
    CollectBag(*this, message.props);
    for (const pst::RecipientData& r : message.recipients)
        CollectBag(*this, r.props);
    for (const pst::AttachmentData& a : message.attachments) {
        CollectBag(*this, a.props);
        if (a.embedded)
            Collect(*a.embedded);
    }
}

bool NamedPropertyMap::WriteStorage(CfbStorage& root) const
{
    CfbStorage storage = root.AddStorage(kNameIdStorageName);
    if (storage.IsNull())
        return false;
    std::string guids;
    for (const std::string& g : m_guids)
        guids += g;
    std::string entries;
    std::string strings;
    std::map<std::uint32_t, std::string> byStream;  // id-to-name streams, by stream number
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const pst::NamedPropertyName& n = m_names[i];
        const bool isString = !n.name.empty();
        const std::uint32_t kind = isString ? 1 : 0;
        // The entry's second word holds the name's index, the GUID index shifted by one and the
        // string bit: name 2 under GUID index 3 with a string name gives 0x00020007.
        const std::uint32_t indexAndKind =
            (static_cast<std::uint32_t>(i) << 16) | (std::uint32_t{m_guidIndex[i]} << 1) | kind;
        std::uint32_t key = n.lid;
        if (isString) {
            const std::string utf16 = Utf16Le(n.name);
            // A string name puts its offset in the string stream first; a numeric name puts its
            // lid.
            PutU32(entries, static_cast<std::uint32_t>(strings.size()));
            PutU32(strings, static_cast<std::uint32_t>(utf16.size()));
            strings += utf16;
            // Each string record, a byte length followed by the UTF-16 text, is padded to 4 bytes
            // so the next offset stays aligned.
            while (strings.size() % 4)
                strings.push_back('\0');
            key = pst::ComputeCrc(utf16.data(), utf16.size());
        } else {
            PutU32(entries, n.lid);
        }
        PutU32(entries, indexAndKind);
        // One of 31 buckets. Numeric lid 0x8501 under GUID index 3 gives 0x8501 ^ 6 = 0x8507, and
        // 34055 % 31 = 17, so stream 0x1011, named __substg1.0_10110102.
        const std::uint32_t streamId =
            0x1000 + ((key ^ ((std::uint32_t{m_guidIndex[i]} << 1) | kind)) % 0x1F);
        std::string& s = byStream[streamId];
        PutU32(s, key);
        PutU32(s, indexAndKind);
    }
    // The GUID, entry and string streams are written even when empty. Bucket streams exist only
    // for buckets used, in ascending order because byStream is a std::map.
    bool ok = storage.AddStream(ValueStreamName(0x00020102), guids) &&
              storage.AddStream(ValueStreamName(0x00030102), entries) &&
              storage.AddStream(ValueStreamName(0x00040102), strings);
    for (const auto& [id, bytes] : byStream)
        ok = ok && storage.AddStream(ValueStreamName((id << 16) | 0x0102), bytes);
    // The storage is closed even after a failed stream.
    return storage.Close() && ok;
}

}  // namespace vt::msg
