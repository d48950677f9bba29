// An HTML body from a mail made safe to open: nothing of it runs as script, and the parts of a page that a
// document of ours supplies itself (document, head and body elements, metadata) are left out.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vt::msg {

/// Gives the URL that replaces a reference to a part of the mail: a "cid:" URL as `contentId` without the
/// scheme (`isCid` true; empty drops it), or a picture's own URL as written (`isCid` false; empty keeps it).
using CidResolver = std::function<std::string(std::string_view reference, bool isCid)>;

/// Any thread. The markup of `html` (UTF-8) as body content: every tag rewritten in one plain form from what
/// was read; script, frames, objects, forms' scripting, event-handler attributes and script URLs removed;
/// comments, doctype, html/head/body/meta/base/link/title dropped (their other content kept); "<" in text and
/// in style sheets never left to start markup. Nothing of it loads anything from elsewhere: attributes that
/// fetch (src, poster, background, srcset, href of anything but a hyperlink, ...) keep only data: pictures and
/// places in the page, and style sheets and style attributes go through ScrubCss; hyperlinks stay. "cid:"
/// URLs, and in fetching attributes and style sheets the URLs that name a part by its location, are replaced
/// through `resolveCid` (when given).
std::string ScrubHtml(std::string_view html, const CidResolver& resolveCid = {});

}  // namespace vt::msg
