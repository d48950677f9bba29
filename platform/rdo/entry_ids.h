// The binary keys and entry ids that identify a mail's SMTP mailboxes in a store item. No state.
#pragma once

#include "rdo/mail_addresses.h"

#include <string>
#include <vector>

namespace vt::rdo {

/// Any thread. "SMTP:ADDRESS" with a terminating zero, as search keys hold it.
std::string SearchKey(const std::u16string& address);

/// Any thread. A one-off entry id of an SMTP mailbox: no flags, the one-off provider's id, version 0, Unicode
/// strings without rich text, then display name, address type and address, each ending in a zero.
std::string OneOffEntryId(const Mailbox& mb);

/// Any thread. A list of entry ids: their count and total size, then each with its size, padded to four bytes.
std::string FlatEntryList(const std::vector<Mailbox>& boxes);

}  // namespace vt::rdo
