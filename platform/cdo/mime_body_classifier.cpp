/*
 * Walks a parsed GMime message tree using an explicit stack instead of recursion, and hands each
 * part that is no container to a callback together with its role. A multipart pushes its children
 * in reverse, so they come off the stack in mail order. Each child of a multipart/related other
 * than its root is marked as such. A leaf's Content-Type is repaired before its type is read.
 * After that, the first unnamed, unattached text/plain and text/html leaves become the bodies and
 * the rest become attachments. The first named inline text part is remembered, and it is visited
 * once more at the end when no body was found.
 */
#include "cdo/mime_body_classifier.h"

#include <gmime/gmime.h>

#include <string>
#include <string_view>
#include <vector>

namespace vt {
namespace {

bool IsTokenChar(char c)
{
    // RFC 2045 token: printable US-ASCII but blanks and tspecials.
    const auto u = static_cast<unsigned char>(c);
    // Bytes 0x21 to 0x7E, minus the tspecials in the string.
    return u > 0x20 && u < 0x7F && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

/// True when a Content-Type value starts with "type/subtype" (both tokens, blanks around the slash allowed).
bool IsValidContentTypeValue(std::string_view value)
{
    // Only the start is checked: "text/plain; charset=x" is valid, while "text; charset=us-ascii"
    // fails because no slash follows the first token.
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n'))
            ++i;
    };
    auto token = [&] {
        const std::size_t start = i;
        while (i < value.size() && IsTokenChar(value[i]))
            ++i;
        return i > start;
    };
    skipBlanks();
    if (!token())
        return false;
    skipBlanks();
    if (i >= value.size() || value[i] != '/')
        return false;
    ++i;
    skipBlanks();
    return token();
}

/// Sets text/plain; charset=us-ascii on a leaf whose Content-Type field is present but no valid type.
void RepairInvalidContentType(GMimeObject* object)
{
    const char* raw = g_mime_object_get_header(object, "Content-Type");
    // A part without a Content-Type field is left alone; only a field that is present and invalid
    // is replaced.
    if (!raw || IsValidContentTypeValue(raw))
        return;
    GMimeContentType* type = g_mime_content_type_new("text", "plain");
    g_mime_content_type_set_parameter(type, "charset", "us-ascii");
    g_mime_object_set_content_type(object, type);
    // Drops the reference taken by g_mime_content_type_new.
    g_object_unref(type);
}

bool IsAttachmentDisposition(GMimeObject* object)
{
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

bool HasFileName(GMimeObject* object)
{
    // A name in either the disposition's filename or the type's name parameter counts.
    return g_mime_object_get_content_disposition_parameter(object, "filename")
           || g_mime_object_get_content_type_parameter(object, "name");
}

/// The index of the root of a multipart/related: the member named by "start", else the first.
int RelatedRoot(GMimeMultipart* multipart, GMimeContentType* type)
{
    const char* start = g_mime_content_type_get_parameter(type, "start");
    if (!start)
        return 0;
    std::string_view want(start);
    // Blanks and one pair of angle brackets are trimmed, so a start of " <a@b> " is compared as
    // "a@b".
    while (!want.empty() && (want.front() == ' ' || want.front() == '\t'))
        want.remove_prefix(1);
    while (!want.empty() && (want.back() == ' ' || want.back() == '\t'))
        want.remove_suffix(1);
    if (want.size() >= 2 && want.front() == '<' && want.back() == '>')
        want = want.substr(1, want.size() - 2);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        const char* id = child ? g_mime_object_get_content_id(child) : nullptr;
        if (id && want == id)
            return i;
    }
    // When no member's Content-ID matches, the first member is the root.
    return 0;
}

}  // namespace

void ClassifyMimeParts(GMimeObject* root, const std::function<void(GMimeObject*, MimePartRole)>& visit, int maxDepth)
{
    if (!root)
        return;
    struct Pending {
        GMimeObject* object;
        int depth;
        bool relatedMember;  // a member of a multipart/related other than its root
    };
    // The root starts at depth 0; each multipart level adds one.
    std::vector<Pending> pending{{root, 0, false}};
    bool haveText = false;
    bool haveHtml = false;
    GMimeObject* namedInlineText = nullptr;   // the first inline text part with a file name
    MimePartRole namedInlineRole = MimePartRole::kTextBody;
    while (!pending.empty()) {
        // Copied before pop_back, because a reference into the vector would dangle after it.
        const Pending item = pending.back();
        pending.pop_back();
        GMimeObject* object = item.object;
        // Anything deeper than maxDepth, a multipart included, is passed on whole and not looked
        // into.
        if (item.depth > maxDepth) {
            visit(object, MimePartRole::kKeptWhole);
            continue;
        }
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            GMimeContentType* type = g_mime_object_get_content_type(object);
            const bool related = type && g_mime_content_type_is_type(type, "multipart", "related");
            const int rootIndex = related ? RelatedRoot(multipart, type) : -1;
            // Pushed from last to first, so that index 0 is popped first and parts are visited in
            // the order of the mail.
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                if (GMimeObject* child = g_mime_multipart_get_part(multipart, i))
                    pending.push_back({child, item.depth + 1, related && i != rootIndex});
            continue;
        }
        // An attached mail is visited as a single part; its own parts are not walked.
        if (GMIME_IS_MESSAGE_PART(object)) {
            visit(object, MimePartRole::kAttachedMail);
            continue;
        }
        if (!GMIME_IS_PART(object)) {
            visit(object, MimePartRole::kKeptWhole);
            continue;
        }
        // Repaired before the type is read below, so that the repaired type is what decides
        // whether the part counts as text/plain.
        RepairInvalidContentType(object);
        // A related member with neither Content-ID nor Content-Location is classified by the
        // ordinary rules below.
        if (item.relatedMember
            && (g_mime_object_get_content_id(object) || g_mime_part_get_content_location(GMIME_PART(object)))) {
            visit(object, MimePartRole::kInlineResource);
            continue;
        }
        // A part whose disposition is attachment skips the body rules and ends as kAttachment.
        if (!IsAttachmentDisposition(object)) {
            GMimeContentType* type = g_mime_object_get_content_type(object);
            const bool plain = type && g_mime_content_type_is_type(type, "text", "plain");
            const bool html = type && g_mime_content_type_is_type(type, "text", "html");
            if (HasFileName(object)) {
                // Only the first named text part is remembered, but every named leaf is visited as
                // an attachment.
                if (!namedInlineText && (plain || html)) {
                    namedInlineText = object;
                    namedInlineRole = plain ? MimePartRole::kTextBody : MimePartRole::kHtmlBody;
                }
                visit(object, MimePartRole::kAttachment);
                continue;
            }
            // Only the first unnamed text/plain leaf is the body; later ones fall through to
            // kAttachment, and the same holds for HTML.
            if (!haveText && plain) {
                haveText = true;
                visit(object, MimePartRole::kTextBody);
                continue;
            }
            if (!haveHtml && html) {
                haveHtml = true;
                visit(object, MimePartRole::kHtmlBody);
                continue;
            }
        }
        visit(object, MimePartRole::kAttachment);
    }
    // A mail whose only text is in named inline parts still has a body: the first of them, attached as well.
    if (!haveText && !haveHtml && namedInlineText)
        visit(namedInlineText, namedInlineRole);
}

}  // namespace vt
