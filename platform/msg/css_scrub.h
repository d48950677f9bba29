// A style sheet or a style attribute from a mail with every address it would load checked: a page that shows it
// fetches nothing the page does not carry itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vt::msg {

/// Gives the URL to write in place of `url` (decoded as the style sheet means it): `url` itself to keep it as
/// written, another URL to replace it (a part of the mail as a data: URL), empty to drop it.
using CssUrlFilter = std::function<std::string(std::string_view url)>;

/// Any thread. `css` (UTF-8) with every url() (also one spelt with escapes, "u\72l(") and every address string of
/// image-set() and the like passed through `filter`: a dropped url() becomes "none", a dropped string "". @import
/// rules are removed whole. Everything else stays as written.
std::string ScrubCss(std::string_view css, const CssUrlFilter& filter);

}  // namespace vt::msg
