/*
 * Turns GMime address lists into Mailbox values and joins their display names. CollectMailboxes
 * flattens groups by recursion. NameWithEmptyAddress rebuilds a mailbox from the raw header text
 * for a case GMime's list leaves out. JoinDisplayNames builds the one-line display strings.
 */
#include "rdo/mail_addresses.h"

#include "cdo/gobject_ptr.h"
#include "os/text_convert.h"
#include "rdo/gmime_helpers.h"

namespace vt::rdo {

void CollectMailboxes(InternetAddressList* list, std::vector<Mailbox>& out, int depth)
{
    // Groups nested more than four levels below the top list are skipped, which bounds the
    // recursion.
    if (!list || depth > 4)
        return;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (!ia)
            continue;
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out, depth + 1);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            Mailbox mb;
            mb.name = CStrToU16(internet_address_get_name(ia));
            mb.address = CStrToU16(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia)));
            // A mailbox with neither a name nor an address is left out.
            if (!mb.name.empty() || !mb.address.empty())
                out.push_back(std::move(mb));
        }
    }
}

std::vector<Mailbox> NameWithEmptyAddress(std::string_view value)
{
    const std::size_t open = value.rfind('<');
    // Only text whose last "<" is followed by ">" and white space alone qualifies; e.g. "MAILER
    // DAEMON <>" gives the name "MAILER DAEMON".
    if (open == std::string_view::npos || TrimWhiteSpace(value.substr(open + 1)) != ">")
        return {};
    std::string name = TrimWhiteSpace(value.substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return {};
    // Encoded words in the name are decoded; the raw name is used when decoding yields nothing.
    CGText decoded(g_mime_utils_header_decode_phrase(nullptr, name.c_str()));
    Mailbox mb;
    mb.name = CStrToU16(decoded ? decoded.Get() : name.c_str());
    return {std::move(mb)};
}

std::u16string JoinDisplayNames(const std::vector<Mailbox>& boxes)
{
    std::u16string s;
    for (const Mailbox& mb : boxes) {
        if (!s.empty())
            s += u"; ";
        s += mb.DisplayName();
    }
    return s;
}

}  // namespace vt::rdo
