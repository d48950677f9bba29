// Reading of the date-time text of mail header fields (Date, the end of Received).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vt {

/// The UTC instant (seconds since 1970-01-01) of a mail date such as "Tue, 5 Mar 2013 09:07:03 +0100". Lenient:
/// the weekday is optional and not checked, comments are skipped, the year may have two digits, the asctime order
/// "Tue Mar 5 09:07:03 2013" is read too, seconds and the zone may be missing (then UTC); zone names UT, GMT, Z
/// and the North American ones are known. Years 1 to 9999. Empty when the text holds no such date. Any thread.
std::optional<std::int64_t> ParseMailDate(std::string_view text);

}  // namespace vt
