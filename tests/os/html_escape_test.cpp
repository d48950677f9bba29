/*
 * Checks EscapeHtml case by case: the five markup characters become entity references and NUL
 * bytes are removed. Every other byte, valid UTF-8 or not, is copied unchanged.
 */
#include "os/html_escape.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(HtmlEscape, MarkupCharactersBecomeReferencesAndNulIsDropped)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string html;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<script>a && b</script>", "&lt;script&gt;a &amp;&amp; b&lt;/script&gt;"},
        {"say \"hi\" 'there'", "say &quot;hi&quot; &#39;there&#39;"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"a\0b\0"s, "ab"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},  // UTF-8 untouched
        {"\xFF<", "\xFF&lt;"},  // bytes that are not UTF-8 are passed on, not lost
    };
    // An existing "&amp;" is not recognised, so its ampersand is escaped again; the input is
    // printed so a failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(EscapeHtml(c.text), c.html) << c.text;
}

}  // namespace
}  // namespace vt
