// FixContentType: one pass over the raw mail for "\r\nContent-Type:" labels.
#include "mailbox/content_type_fix.h"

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
    if (first == std::string_view::npos)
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
