// The header block of a mail cut down to the fields the importer reads through GMime.
#pragma once

#include <string>
#include <string_view>

namespace vt::rdo {

/// Any thread. `block` is a mail's header block up to and including its blank line. Writes to `out` the block
/// without the fields the importer never asks GMime for (relay, signature and list fields, X- fields, ...),
/// so that GMime builds no objects for them; kept fields stay byte for byte and in their order, and so does
/// the blank line. Kept: From, Sender, Reply-To, To, Cc, Bcc, Subject, Date, Message-ID, In-Reply-To,
/// References, MIME-Version, Importance, X-Priority, Status, X-Mozilla-Status, every Content- and Resent-
/// field, and the first Received field (the one the import reads; GMime finds the first of a name).
/// Returns false and leaves `out` alone when the block is anything but plain "Name: value" fields with
/// folded lines, contains a zero byte, or when there is nothing to drop or nothing to keep: such a block
/// goes to GMime as it is.
bool LeanHeaderBlock(std::string_view block, std::string& out);

}  // namespace vt::rdo
