// The text rules of the exported documents: RTF escaping, the HTML body made safe, HTML reduced to text.
#include "msg/html_scrub.h"
#include "msg/html_to_text.h"
#include "msg/rtf_document.h"

#include <gtest/gtest.h>

namespace vt::msg {
namespace {

TEST(RtfText, EscapesAndEncodes)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a\\b{c}d", "a\\\\b\\{c\\}d"},
        {"line1\nline2\r\nline3\rline4", "line1\\par\nline2\\par\nline3\\par\nline4"},
        {"tab\there", "tab\\tab here"},
        {"bell\x07gone", "bellgone"},
        {"\xC3\xA9", "\\u233\\'3f"},
        {"\xE2\x82\xAC", "\\u8364\\'3f"},
        {"\xEF\xBF\xBD", "\\u-3\\'3f"},
        {"\xF0\x9F\x98\x80", "\\u-10179\\'3f\\u-8704\\'3f"},
        {"\xFF", "\\u-3\\'3f"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendRtfText(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(HtmlScrub, NothingOfTheMailRunsAsScript)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>x</p>", "<p>x</p>"},
        {"<script>alert(1)</script>ok", "ok"},
        {"<ScRiPt src=//evil>alert(1)</sCrIpT >ok", "ok"},
        {"<svg><script>alert(1)</script></svg>", "<svg></svg>"},
        {"<svg:script>alert(1)</svg:script>ok", "ok"},
        {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
        {"<img src=x ONERROR = 'alert(1)' alt=\"a\">", "<img src=\"x\" alt=\"a\">"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVa&#x53;cript&colon;alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"jav&#x09;ascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href='vbscript:msgbox'>x</a>", "<a>x</a>"},
        {"<a href=\"http://example.com/?a=1&amp;b=2\">x</a>", "<a href=\"http://example.com/?a=1&amp;b=2\">x</a>"},
        {"<iframe src=\"data:text/html,<script>alert(1)</script>\"></iframe>ok", "ok"},
        {"<object data=x></object><embed src=x>ok", "ok"},
        {"<form action=\"javascript:alert(1)\"><button formaction=x>b</button></form>", "<form><button>b</button></form>"},
        {"<meta http-equiv=refresh content=\"0;url=javascript:alert(1)\">ok", "ok"},
        {"<base href=\"javascript:/\">ok", "ok"},
        {"<!-- <script>alert(1)</script> -->ok", "ok"},
        {"<!--[if IE]><script>alert(1)</script><![endif]-->ok", "ok"},
        {"<svg><style><img src=x onerror=alert(1)></style></svg>", "<svg><style> img src=x onerror=alert(1)></style></svg>"},
        {"<div style=\"width:expression(alert(1))\">x</div>", "<div>x</div>"},
        {"<svg><animate attributeName=href values=\"javascript:alert(1)\"/></svg>", "<svg></svg>"},
        {"<svg><a xlink:href=\"javascript:alert(1)\">x</a></svg>", "<svg><a>x</a></svg>"},
        {"a < b > c", "a &lt; b &gt; c"},
        {"<p title=\"a&quot;b\" class='c\"d'>x", "<p title=\"a&quot;b\" class=\"c&quot;d\">x"},
        {"<img src=x onerror=alert(1)", ""},
        {"<html><head><title>t</title></head><body bgcolor=red><p>x</p></body></html>", "<p>x</p>"},
        {"<img src=\"cid:pic\">", "<img src=\"data:image/png;base64,AA==\">"},
        {"<img src=\"CID:unknown\" alt=u>", "<img alt=\"u\">"},
        {"<img src=\"image001.png\"><img src=\"other.png\">", "<img src=\"data:image/png;base64,AQ==\"><img src=\"other.png\">"},
    };
    const CidResolver resolve = [](std::string_view ref, bool isCid) -> std::string {
        if (isCid)
            return ref == "pic" ? "data:image/png;base64,AA==" : "";
        return ref == "image001.png" ? "data:image/png;base64,AQ==" : "";
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrubHtml(c.in, resolve), c.out) << c.in;
}

TEST(HtmlToText, KeepsWhatAReaderSees)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<div>a<br><br>b</div>", "a\n\nb"},
        {"a<br>b<br/>c", "a\nb\nc"},
        {"<style>p{}</style><script>x()</script>text", "text"},
        {"&lt;tag&gt; &amp; &#233;&#xE9;&nbsp;!", "<tag> & \xC3\xA9\xC3\xA9 !"},
        {"<ul><li>a</li><li>b</li></ul>", "* a\n* b"},
        {"  many   \n\n  blanks  ", "many blanks"},
        {"&unknown; & alone", "&unknown; & alone"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToPlainText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vt::msg
