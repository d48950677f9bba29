// Fuzz target: the content-type repair; the result is the input or the input with one line replaced.
#include "mailbox/content_type_fix.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view mail(reinterpret_cast<const char*>(data), size);
    const std::string fixed = vt::FixContentType(mail);
    if (fixed == mail)
        return 0;
    // Replaced: everything up to the first label's CR LF stays, then the new line, then the rest from a CR.
    const std::size_t label = mail.find("\r\nContent-Type:");
    if (label == std::string_view::npos)
        std::abort();
    const std::size_t head = label + 2;
    if (fixed.compare(0, head, mail.substr(0, head)) != 0 ||
        fixed.compare(head, vt::kRepairedContentType.size(), vt::kRepairedContentType) != 0)
        std::abort();
    const std::string_view tail = std::string_view(fixed).substr(head + vt::kRepairedContentType.size());
    if (tail.empty() || tail.front() != '\r' || !mail.ends_with(tail))
        std::abort();
    return 0;
}
