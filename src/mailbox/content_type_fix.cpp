// FixContentType: one pass over the raw mail for "\r\nContent-Type:" labels.
#include "mailbox/content_type_fix.h"

#include <array>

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

std::string FixContentType(std::string_view mail)
{
    if (mail.size() < kLabel.size())
        return std::string(mail);
    // Labels start at offsets 0 .. size - 16: a label that ends exactly at the end of the mail is not one.
    const std::string_view searched = mail.substr(0, mail.size() - 1);
    std::size_t first = std::string_view::npos;
    for (std::size_t at = searched.find(kLabel); at != std::string_view::npos; at = searched.find(kLabel, at + 1)) {
        if (first == std::string_view::npos)
            first = at;
        if (NamesTextType(mail, at + kLabel.size()))
            return std::string(mail);
    }
    if (first == std::string_view::npos)
        return std::string(mail);
    const std::size_t lineEnd = mail.find('\r', first + kLabel.size());
    if (lineEnd == std::string_view::npos)
        return std::string(mail);

    std::string repaired;
    repaired.reserve(first + 2 + kRepairedContentType.size() + (mail.size() - lineEnd));
    repaired.append(mail.substr(0, first + 2));
    repaired.append(kRepairedContentType);
    repaired.append(mail.substr(lineEnd));
    return repaired;
}

}  // namespace vt
