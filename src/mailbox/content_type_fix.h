// The content-type repair of an mbox mail: a mail without any text part is shown as an HTML text body.
#pragma once

#include <string>
#include <string_view>

namespace vt {

/// The line that replaces the first Content-Type line (45 bytes, no line end of its own).
inline constexpr std::string_view kRepairedContentType = "Content-Type: text/html; charset=\"ISO-8859-1\"";

/// Returns `mail` unchanged when some "\r\nContent-Type:" label is followed (directly or after one blank) by
/// "text/html" or "text/plain", when it has no such label, when its first label names "multipart/..." or
/// "message/..." (any case; the parts of such a mail are kept), or when no CR follows its first label; otherwise
/// the mail with its first Content-Type line (from the "C" up to the next CR) replaced by kRepairedContentType.
/// Any thread; keeps no state.
std::string FixContentType(std::string_view mail);

/// Where FixContentType changes `mail`: the bytes from `first` (the "C" of the first label) up to `lineEnd`
/// (its line's CR) give way to kRepairedContentType. `first` is npos when the mail stays as it is.
struct ContentTypeRepair {
    std::size_t first = std::string_view::npos;
    std::size_t lineEnd = 0;
};

/// The place FixContentType would repair, found without copying the mail. Any thread; keeps no state.
ContentTypeRepair FindContentTypeRepair(std::string_view mail);

}  // namespace vt
