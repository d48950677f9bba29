// One input as a mail's HTML body and as text: the safe form of the body must hold no script element, frame
// or object, and making it safe again must change nothing; RTF text must leave no brace unescaped.
#include "msg/html_scrub.h"
#include "msg/html_to_text.h"
#include "msg/rtf_document.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

std::string Lower(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const vt::msg::CidResolver resolve = [](std::string_view, bool isCid) -> std::string {
        return isCid ? "data:image/png;base64,AA==" : "";
    };
    const std::string safe = vt::msg::ScrubHtml(input, resolve);
    const std::string lower = Lower(safe);
    // Element names end at a blank, '/' or '>'; "<baseline>" is not "<base>".
    for (std::string_view banned : {"<script", "<iframe", "<object", "<embed", "<frame", "<base", "<meta"})
        for (std::size_t at = lower.find(banned); at != std::string::npos; at = lower.find(banned, at + 1)) {
            const std::size_t end = at + banned.size();
            Check(end < lower.size() && lower[end] != ' ' && lower[end] != '/' && lower[end] != '>');
        }
    Check(lower.find("<!--") == std::string::npos);
    Check(vt::msg::ScrubHtml(safe, resolve) == safe);

    (void)vt::msg::HtmlToPlainText(input);

    std::string rtf;
    vt::msg::AppendRtfText(rtf, input);
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\')
            ++i;
        else
            Check(rtf[i] != '{' && rtf[i] != '}');
    }
    return 0;
}
