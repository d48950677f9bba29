// The name-to-id map and its streams.
#include "pst_name_map.h"

#include "pst_bytes.h"
#include "pst_crc.h"
#include "pst_layout.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

namespace {

// Property ids Encode gives the map's streams and Decode reads back; hash bucket b gets id
// kFirstBucketId + b.
constexpr std::uint16_t kBucketCountId = 0x0001;
constexpr std::uint16_t kGuidStreamId = 0x0002;
constexpr std::uint16_t kEntryStreamId = 0x0003;
constexpr std::uint16_t kStringStreamId = 0x0004;
constexpr std::uint16_t kFirstBucketId = 0x1000;

}  // namespace

// A function-local static built once on first call, so every caller compares against the same
// 16-byte string.
const std::string& NameToIdMap::PsPublicStrings()
{
    static const std::string g("\x29\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    return g;
}

const std::string& NameToIdMap::PsMapi()
{
    static const std::string g("\x28\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    return g;
}

// A linear search under the lock, so an equal name always gets back the id it was first given,
// 0x8000 plus its index; the third name added is 0x8002.
std::uint16_t NameToIdMap::IdOf(const NamedPropertyName& n)
{
    std::lock_guard lock(m_lock);
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == n)
            return static_cast<std::uint16_t>(0x8000 + i);
    // Indexes 0 to 0x7FFE give ids up to 0xFFFE; once 0x7FFF names are held, a new name gets 0 and
    // is not stored.
    if (m_names.size() >= 0x7FFF)
        return 0;
    m_names.push_back(n);
    m_changed = true;
    return static_cast<std::uint16_t>(0x8000 + m_names.size() - 1);
}

std::uint16_t NameToIdMap::Find(const NamedPropertyName& n) const
{
    std::lock_guard lock(m_lock);
    const auto it = std::find(m_names.begin(), m_names.end(), n);
    return it == m_names.end() ? 0 : static_cast<std::uint16_t>(0x8000 + (it - m_names.begin()));
}

// Only ids from 0x8000 to 0x8000 + size - 1 are named, each with its own copy in a new shared_ptr;
// other ids keep whatever `named` they had.
void NameToIdMap::NameProperties(std::vector<Property>& props) const
{
    std::lock_guard lock(m_lock);
    for (auto& p : props)
        if (p.id >= 0x8000 && p.id - 0x8000u < m_names.size())
            p.named = std::make_shared<NamedPropertyName>(m_names[p.id - 0x8000]);
}

bool NameToIdMap::Changed() const
{
    std::lock_guard lock(m_lock);
    return m_changed;
}

std::vector<Property> NameToIdMap::Encode()
{
    std::lock_guard lock(m_lock);
    // The GUID stream always holds PSETID_Common first: some readers refuse an empty stream.
    std::string guids("\x08\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    std::string entries, strings;
    std::vector<std::string> buckets(kNameBucketCount);
    // Each name, in id order, yields an 8-byte entry (key, GUID-and-kind, index) in the entry
    // stream and a record of the same shape in one hash bucket.
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        const auto& n = m_names[i];
        std::uint16_t guidIndex;
        if (n.guid == PsMapi()) {
            guidIndex = kNameGuidPsMapi;
        } else if (n.guid == PsPublicStrings()) {
            guidIndex = kNameGuidPublicStrings;
        } else {
            // Any other GUID is looked up slot by slot in the GUID stream and appended when new;
            // its index is kNameGuidFirstStream plus its slot, so the first new GUID takes slot 1,
            // after the one in slot 0.
            std::size_t g = 0;
            for (; g * 16 < guids.size(); ++g)
                if (guids.compare(g * 16, 16, n.guid) == 0)
                    break;
            if (g * 16 == guids.size())
                guids += n.guid.size() == 16 ? n.guid : std::string(16, '\0');
            guidIndex = static_cast<std::uint16_t>(kNameGuidFirstStream + g);
        }
        // A name with an empty string counts as a numeric one, using its lid.
        const bool isString = !n.name.empty();
        std::uint32_t key, hash;
        if (isString) {
            // The key is the record's byte offset in the string stream: a 4-byte length, the
            // UTF-16 bytes, then padding to a multiple of 4; "ab" makes an 8-byte record, so the
            // next key is 8.
            key = static_cast<std::uint32_t>(strings.size());
            const std::string bytes = Utf16Bytes(n.name);
            Append32(strings, static_cast<std::uint32_t>(bytes.size()));
            strings += bytes;
            while (strings.size() % 4) strings.push_back('\0');
            // The hash of a string name is the PST checksum of its UTF-16 bytes.
            hash = ComputeCrc(bytes.data(), bytes.size(), 0);
        } else {
            key = hash = n.lid;
        }
        // The low bit marks a string name and the GUID index sits above it: a string name with
        // index 3 gives 7.
        const std::uint16_t guidAndKind = static_cast<std::uint16_t>((guidIndex << 1) | (isString ? 1 : 0));
        Append32(entries, key);
        Append16(entries, guidAndKind);
        Append16(entries, static_cast<std::uint16_t>(i));
        // Decode reads only the entry stream, so the buckets are rebuilt from scratch on every
        // encode.
        std::string& bucket = buckets[(hash ^ guidAndKind) % kNameBucketCount];
        Append32(bucket, hash);
        Append16(bucket, guidAndKind);
        Append16(bucket, static_cast<std::uint16_t>(i));
    }
    std::vector<Property> props;
    props.push_back({kBucketCountId, PropType::Int32, std::int64_t{kNameBucketCount}, nullptr});
    props.push_back({kGuidStreamId, PropType::Binary, guids, nullptr});
    props.push_back({kEntryStreamId, PropType::Binary, entries, nullptr});
    props.push_back({kStringStreamId, PropType::Binary, strings, nullptr});
    for (std::uint32_t b = 0; b < kNameBucketCount; ++b)
        props.push_back({static_cast<std::uint16_t>(kFirstBucketId + b), PropType::Binary, buckets[b], nullptr});
    m_changed = false;
    return props;
}

bool NameToIdMap::Decode(const std::vector<Property>& props, std::string& error)
{
    // The first property with that id holding a string; a missing stream reads as empty, so a map
    // without an entry stream decodes to no names.
    auto bin = [&](std::uint16_t id) -> std::string {
        for (const auto& p : props)
            if (p.id == id)
                if (auto* s = std::get_if<std::string>(&p.value))
                    return *s;
        return {};
    };
    auto damaged = [&] {
        error = "the named property map is damaged";
        return false;
    };
    const std::string guids = bin(kGuidStreamId), entries = bin(kEntryStreamId), strings = bin(kStringStreamId);
    // One slot per whole 8-byte entry, and a trailing partial entry is ignored; an entry's index
    // decides its slot, so a slot no entry names keeps a default name.
    std::vector<NamedPropertyName> names(entries.size() / 8);
    for (std::size_t i = 0; i + 8 <= entries.size(); i += 8) {
        const std::uint32_t key = Get32(entries, i);
        const std::uint16_t gk = Get16(entries, i + 4);
        const std::uint16_t idx = Get16(entries, i + 6);
        if (idx >= names.size())
            return damaged();
        NamedPropertyName n;
        const std::uint16_t g = gk >> 1;
        // A GUID index past the stream gives a zero GUID rather than failing the decode.
        if (g == kNameGuidPsMapi)
            n.guid = PsMapi();
        else if (g == kNameGuidPublicStrings)
            n.guid = PsPublicStrings();
        else if (g >= kNameGuidFirstStream && (g - kNameGuidFirstStream + 1u) * 16 <= guids.size())
            n.guid = guids.substr((g - kNameGuidFirstStream) * 16, 16);
        else
            n.guid = std::string(16, '\0');
        if (gk & 1) {
            // Sums in 64 bits, so a key near 2^32 cannot wrap past the bounds check.
            if (key + std::uint64_t{4} > strings.size())
                return damaged();
            const std::uint32_t len = Get32(strings, key);
            if (key + std::uint64_t{4} + len > strings.size())
                return damaged();
            n.name = Utf16FromBytes(std::string_view(strings).substr(key + 4, len));
        } else {
            n.lid = key;
        }
        names[idx] = std::move(n);
    }
    // Names are built without the lock and swapped in whole, so a damaged map leaves the current
    // names untouched.
    std::lock_guard lock(m_lock);
    m_names = std::move(names);
    m_changed = false;
    return true;
}

}  // namespace vt::pst
