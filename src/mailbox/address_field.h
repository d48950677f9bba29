// The address fields (To, From, CC, BCC) of a rebuilt mail: display names re-encoded, addresses kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// The value of an address field written from its raw value `raw` (folded lines allowed): every display name is
/// decoded (encoded words, quoted strings, raw 8-bit text) and written again, as it is when it is plain ASCII
/// atoms, as a quoted string when it holds other printable ASCII, and as one UTF-8 encoded word when it holds any
/// other character. Addresses ("<...>", bare addr-specs with their comments), group names' colons and
/// semicolons and the commas between mailboxes are kept as they stand; empty list members are dropped.
/// Any thread; keeps no state.
std::string EncodeAddressField(std::string_view raw);

}  // namespace vt
