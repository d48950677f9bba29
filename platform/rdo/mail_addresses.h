// The mailboxes of a mail's address fields as the import records them. Any thread, one list on one thread
// at a time.
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <string_view>
#include <vector>

namespace vt::rdo {

/// One mailbox of an address field: its display name and its address, either of them possibly empty.
struct Mailbox {
    std::u16string name;
    std::u16string address;
    std::u16string DisplayName() const { return name.empty() ? address : name; }
};

/// Appends the mailboxes of `list` to `out`, those of groups included (down to a few levels).
void CollectMailboxes(InternetAddressList* list, std::vector<Mailbox>& out, int depth = 0);

/// The name of a mailbox whose address is empty ("MAILER DAEMON <>"), which GMime reads as no mailbox at all.
std::vector<Mailbox> NameWithEmptyAddress(std::string_view value);

/// The display names of `boxes`, separated by "; ".
std::u16string JoinDisplayNames(const std::vector<Mailbox>& boxes);

}  // namespace vt::rdo
