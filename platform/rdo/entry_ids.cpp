/*
 * Builds byte strings for SMTP mailboxes: a search key, a one-off entry id, and a counted, padded
 * list of those ids. Numbers are written little-endian, and entry-id strings are UTF-16LE ending
 * in a zero unit.
 */
#include "rdo/entry_ids.h"

#include "os/text_convert.h"

#include <cstdint>

namespace vt::rdo {
namespace {

std::u16string UpperAscii(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

// Least significant byte first: 0x12345678 is appended as 78 56 34 12.
void AppendUInt32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void AppendUtf16z(std::string& out, const std::u16string& text)
{
    for (char16_t c : text)
        AppendUtf16LeUnit(out, c);
    out.append(2, '\0');
}

}  // namespace

std::string SearchKey(const std::u16string& address)
{
    std::string key;
    key.reserve(address.size() + 6);
    key = "SMTP:";
    AppendUtf16AsUtf8(UpperAscii(address), key);
    key.push_back('\0');
    return key;
}

std::string OneOffEntryId(const Mailbox& mb)
{
    static constexpr char kOneOffProvider[] = "\x81\x2B\x1F\xA4\xBE\xA3\x10\x19\x9D\x6E\x00\xDD\x01\x0F\x54\x02";
    constexpr std::uint16_t kUnicode = 0x8000;
    constexpr std::uint16_t kNoRichInfo = 0x0001;
    std::string id(4, '\0');
    id.append(kOneOffProvider, 16);
    id.append(2, '\0');
    const std::uint16_t flags = kUnicode | kNoRichInfo;
    // Low byte first, so 0x8001 is stored as 01 80.
    id.push_back(static_cast<char>(flags & 0xFF));
    id.push_back(static_cast<char>(flags >> 8));
    AppendUtf16z(id, mb.DisplayName());
    AppendUtf16z(id, u"SMTP");
    AppendUtf16z(id, mb.address);
    return id;
}

std::string FlatEntryList(const std::vector<Mailbox>& boxes)
{
    std::string entries;
    for (const Mailbox& mb : boxes) {
        const std::string id = OneOffEntryId(mb);
        AppendUInt32(entries, static_cast<std::uint32_t>(id.size()));
        entries += id;
        // The recorded size excludes padding: a 58-byte id gets 2 zero bytes, so its entry takes 4
        // + 58 + 2 = 64 bytes.
        entries.append((4 - id.size() % 4) % 4, '\0');
    }
    std::string list;
    AppendUInt32(list, static_cast<std::uint32_t>(boxes.size()));
    // The total counts size fields and padding; an empty list gives eight zero bytes.
    AppendUInt32(list, static_cast<std::uint32_t>(entries.size()));
    return list + entries;
}

}  // namespace vt::rdo
