/*
 * Cuts a mail's header block down to the fields the importer reads, copying each kept line
 * unchanged. LeanHeaderBlock walks the block line by line and asks IsKept about each field name.
 * IsKept matches names case-insensitively against a fixed list and two prefixes. Folded lines
 * follow the decision made for their field. Any line LeanHeaderBlock does not recognise makes it
 * give up, so that the caller passes the block to GMime as it is.
 */
#include "rdo/lean_header_block.h"

#include "rdo/header_scan.h"

#include <array>

namespace vt::rdo {
namespace {

constexpr std::array<std::string_view, 16> kKeptNames{
    "from",       "sender",     "reply-to", "to",     "cc",          "bcc",          "subject",          "date",
    "message-id", "in-reply-to", "references", "mime-version", "importance", "x-priority", "status", "x-mozilla-status",
};

// Only `name` is folded to lower case, so `lower` must already be lower case.
bool EqualsLower(std::string_view name, std::string_view lower)
{
    if (name.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

bool StartsWithLower(std::string_view name, std::string_view lowerPrefix)
{
    return name.size() >= lowerPrefix.size() && EqualsLower(name.substr(0, lowerPrefix.size()), lowerPrefix);
}

bool IsKept(std::string_view name, bool& receivedSeen)
{
    // Only the first Received field is kept; `receivedSeen` carries this from one call to the next
    // within one block.
    if (EqualsLower(name, "received")) {
        const bool first = !receivedSeen;
        receivedSeen = true;
        return first;
    }
    if (StartsWithLower(name, "content-") || StartsWithLower(name, "resent-"))
        return true;
    for (std::string_view kept : kKeptNames)
        if (EqualsLower(name, kept))
            return true;
    return false;
}

}  // namespace

bool LeanHeaderBlock(std::string_view block, std::string& out)
{
    // A zero byte rejects the whole block.
    if (block.find('\0') != std::string_view::npos)
        return false;
    std::string lean;
    lean.reserve(block.size());
    bool inField = false;
    bool keeping = false;
    bool kept = false;
    bool dropped = false;
    bool receivedSeen = false;
    std::size_t pos = 0;
    while (pos < block.size()) {
        const std::size_t nl = block.find('\n', pos);
        // A last line without a line feed means the block has no closing blank line, so it is
        // rejected.
        if (nl == std::string_view::npos)
            return false;
        const std::string_view line = block.substr(pos, nl + 1 - pos);
        pos = nl + 1;
        // Needing both a kept and a dropped field ensures the lean block still holds something and
        // differs from the input; a blank line before the end rejects the block.
        if (line == "\n" || line == "\r\n") {
            // The blank line closes the block; it must be its last line.
            if (pos != block.size() || !kept || !dropped)
                return false;
            lean.append(line);
            out = std::move(lean);
            return true;
        }
        // A folded line before any field has nothing to belong to; one after a dropped field is
        // dropped with it.
        if (line.front() == ' ' || line.front() == '\t') {
            if (!inField)
                return false;
            if (keeping)
                lean.append(line);
            continue;
        }
        if (!IsFieldLine(line))
            return false;
        const std::size_t colon = line.find(':');
        inField = true;
        keeping = IsKept(line.substr(0, colon), receivedSeen);
        if (keeping) {
            lean.append(line);
            kept = true;
        } else {
            dropped = true;
        }
    }
    // Reached only when the lines run out without a blank line.
    return false;
}

}  // namespace vt::rdo
