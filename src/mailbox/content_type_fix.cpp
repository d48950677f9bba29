// FixContentType: one pass over the raw mail for "\r\nContent-Type:" labels.
#include "mailbox/content_type_fix.h"

#include "cdo/header_block.h"

#include <algorithm>
#include <array>
#include <functional>

namespace vt {
namespace {

constexpr std::string_view kLabel = "\r\nContent-Type:";
constexpr std::array<std::string_view, 4> kTextTypes = {"text/html", "text/plain", " text/html", " text/plain"};

bool NamesTextType(std::string_view mail, std::size_t valueStart)
{
    const std::string_view rest = mail.substr(valueStart);
    for (std::string_view type : kTextTypes)
        if (rest.starts_with(type))  // a value cut off by the end of the mail does not match
            return true;
    return false;
}

/// True when the value after a label (blanks, tabs and folded line breaks skipped) names a container type,
/// "multipart/..." or "message/..." in any case: replacing it would lose every part of the mail.
bool NamesContainerType(std::string_view mail, std::size_t valueStart)
{
    const auto blankAt = [&](std::size_t at) { return at < mail.size() && (mail[at] == ' ' || mail[at] == '\t'); };
    std::size_t at = valueStart;
    for (;;) {
        if (blankAt(at))
            at += 1;
        else if (mail.compare(at, 2, "\r\n") == 0 && blankAt(at + 2))
            at += 3;
        else if (at < mail.size() && mail[at] == '\n' && blankAt(at + 1))
            at += 2;
        else
            break;
    }
    const std::string_view value = mail.substr(at);
    for (std::string_view type : {std::string_view("multipart/"), std::string_view("message/")})
        if (value.size() >= type.size() && EqualsNoCase(value.substr(0, type.size()), type))
            return true;
    return false;
}

}  // namespace

ContentTypeRepair FindContentTypeRepair(std::string_view mail)
{
    ContentTypeRepair repair;
    if (mail.size() < kLabel.size())
        return repair;
    // Labels start at offsets 0 .. size - 16: a label that ends exactly at the end of the mail is not one.
    // The searcher skips ahead by the label's length where a plain find stops at every line's CR.
    static const std::boyer_moore_horspool_searcher searcher(kLabel.begin(), kLabel.end());
    const char* const begin = mail.data();
    const char* const end = begin + mail.size() - 1;
    std::size_t first = std::string_view::npos;
    for (const char* at = std::search(begin, end, searcher); at != end; at = std::search(at + 1, end, searcher)) {
        const std::size_t offset = static_cast<std::size_t>(at - begin);
        if (first == std::string_view::npos)
            first = offset;
        if (NamesTextType(mail, offset + kLabel.size()))
            return repair;
    }
    if (first == std::string_view::npos || NamesContainerType(mail, first + kLabel.size()))
        return repair;
    const std::size_t lineEnd = mail.find('\r', first + kLabel.size());
    if (lineEnd == std::string_view::npos)
        return repair;
    repair.first = first + 2;
    repair.lineEnd = lineEnd;
    return repair;
}

std::string FixContentType(std::string_view mail)
{
    const ContentTypeRepair repair = FindContentTypeRepair(mail);
    if (repair.first == std::string_view::npos)
        return std::string(mail);
    std::string repaired;
    repaired.reserve(repair.first + kRepairedContentType.size() + (mail.size() - repair.lineEnd));
    repaired.append(mail.substr(0, repair.first));
    repaired.append(kRepairedContentType);
    repaired.append(mail.substr(repair.lineEnd));
    return repaired;
}

}  // namespace vt
