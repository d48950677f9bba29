// Sorts the parts of a parsed MIME message into the roles the program gives them (the plain and HTML bodies,
// inline resources of a related body, attachments, attached mails), so that the preview, the mail list and the
// saved item all take the same body of a mail.
#pragma once

#include <functional>

typedef struct _GMimeObject GMimeObject;

namespace vt {

enum class MimePartRole {
    kTextBody,        ///< the plain body: the first text/plain leaf that is neither attached nor named
    kHtmlBody,        ///< the HTML body: the first text/html leaf that is neither attached nor named
    kInlineResource,  ///< a member of a multipart/related other than its root, with a Content-ID or Content-Location
    kAttachment,      ///< every other leaf, further text parts included
    kAttachedMail,    ///< a message/rfc822 part
    kKeptWhole,       ///< an object below the depth limit, or one that is neither leaf nor container
};

/// Multipart levels looked into; what lies deeper is one kKeptWhole object.
inline constexpr int kMaxMimeDepth = 48;

/// Any thread (one message on one thread at a time). Calls `visit` for every part below `root` that is no
/// container, in the order of the mail, without recursion (any depth up to `maxDepth`, the root being depth 0).
/// The root of a multipart/related is the member its "start" parameter names, else its first one; the rules of
/// the roles are those above. A leaf whose Content-Type is no valid type ("text; charset=us-ascii") is read as
/// text/plain; charset=us-ascii, and that type is set on it, so that what is asked of the part later agrees.
/// A mail with neither body takes the first text/plain or text/html leaf that is named but not attached
/// (an inline part with a file name) as its body: that part is visited as kAttachment in its place and once
/// more, last, as kTextBody or kHtmlBody.
void ClassifyMimeParts(GMimeObject* root, const std::function<void(GMimeObject*, MimePartRole)>& visit,
                       int maxDepth = kMaxMimeDepth);

}  // namespace vt
