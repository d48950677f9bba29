/*
 * Lays out the bytes of a property stream: a header chosen by owner, then one 16-byte entry per
 * property holding tag, flags and either the value or the size of a value kept elsewhere. The name
 * helpers give the streams and storages those entries refer to.
 */
#include "msg/msg_property_stream.h"

#include <cstdio>

namespace vt::msg {
namespace {

void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Every property may be read and written; none is marked mandatory.
constexpr std::uint32_t kFlagsReadWrite = 0x00000002 | 0x00000004;

std::string HexName(const char* prefix, std::uint32_t value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%08X", prefix, value);
    return buf;
}

}  // namespace

PropertyStreamBuilder::PropertyStreamBuilder(PropertyOwner owner, MessageCounts counts)
{
    // Every header starts with 8 zero bytes; recipients and attachments stop there.
    PutU64(m_bytes, 0);
    if (owner == PropertyOwner::Part)
        return;
    // The next ids equal the counts because Writer numbers recipients and attachments 0 to
    // count-1.
    PutU32(m_bytes, counts.recipients);   // next recipient id
    PutU32(m_bytes, counts.attachments);  // next attachment id
    PutU32(m_bytes, counts.recipients);
    PutU32(m_bytes, counts.attachments);
    if (owner == PropertyOwner::TopMessage)
        PutU64(m_bytes, 0);
}

void PropertyStreamBuilder::AddFixed(std::uint32_t tag, std::int64_t value)
{
    const std::uint16_t type = static_cast<std::uint16_t>(tag & 0xFFFF);
    std::uint64_t v = static_cast<std::uint64_t>(value);
    // Narrow types are masked, so Int16 -1 is stored as 0xFFFF with zero upper bytes, and any
    // nonzero Boolean is stored as 1; other fixed types keep all eight bytes.
    switch (type) {
    case 0x0002:  // Int16
        v &= 0xFFFF;
        break;
    case 0x0003:  // Int32
        v &= 0xFFFFFFFFu;
        break;
    case 0x000B:  // Boolean: one byte, 0 or 1
        v = value ? 1 : 0;
        break;
    default:
        break;
    }
    PutU32(m_bytes, tag);
    PutU32(m_bytes, kFlagsReadWrite);
    PutU64(m_bytes, v);
}

void PropertyStreamBuilder::AddVariable(std::uint32_t tag, std::uint32_t size)
{
    PutU32(m_bytes, tag);
    PutU32(m_bytes, kFlagsReadWrite);
    // Variable entry: the size, then 4 zero bytes in place of a value.
    PutU32(m_bytes, size);
    PutU32(m_bytes, 0);
}

bool IsFixedType(std::uint16_t type)
{
    switch (type) {
    case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006: case 0x0007:
    case 0x000A: case 0x000B: case 0x0014: case 0x0040:
        return true;
    default:
        return false;
    }
}

std::string ValueStreamName(std::uint32_t tag)
{
    return HexName("__substg1.0_", tag);
}

std::string MultiValueStreamName(std::uint32_t tag, std::uint32_t index)
{
    // Tag 0x8001101F with index 0 gives "__substg1.0_8001101F-00000000".
    return ValueStreamName(tag) + HexName("-", index);
}

std::string RecipientStorageName(std::uint32_t index)
{
    return HexName("__recip_version1.0_#", index);
}

std::string AttachmentStorageName(std::uint32_t index)
{
    return HexName("__attach_version1.0_#", index);
}

}  // namespace vt::msg
