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
        // The output starts empty, so after the append it holds exactly the escaped text.
        AppendRtfText(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(RtfText, ABigBodyConvertsInPiecesAsItWouldWhole)
{
    // Line breaks and multi-byte characters across every place where a 1 MiB piece may end.
    std::string body;
    // Runs of 'x' of varying length, CR LF, lone CR, LF and multi-byte sequences move breaks and
    // characters across many offsets. The body grows past 3 MiB, so it spans several 1 MiB pieces.
    for (std::size_t n = 1; body.size() < (3u << 20) + 100; ++n)
        body += std::string(n % 7, 'x') + (n % 3 ? "\r\n" : "\xE2\x82\xAC") + (n % 5 ? "\r" : "\xC3\xA9\n");
    MailDocument mail;
    mail.from = "a@example.com";
    mail.subject = "big";
    mail.hasText = true;
    // This is the document of a mail with an empty text body. The expected document is this one
    // with the escaped body put in just before `tail`.
    const std::string empty = BuildRtfDocument(mail);
    const std::string tail = "\\par\n}\n";
    // This check makes sure that cutting `tail` off leaves exactly the part of the document that
    // comes before the body.
    ASSERT_TRUE(empty.ends_with(tail));
    // Prefixes of 0 to 3 'y' shift every piece end by one byte. That places cuts inside UTF-8
    // sequences of up to four bytes and between CR and LF.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        mail.textBody = std::string(shift, 'y') + body;
        std::string want = empty.substr(0, empty.size() - tail.size());
        AppendRtfText(want, mail.textBody);
        want += tail;
        // Comparing with == inside EXPECT_TRUE keeps a multi-megabyte mismatch from being printed
        // in full.
        EXPECT_TRUE(BuildRtfDocument(mail) == want) << shift;
    }
}

// The parts of the test mails: one by its content id, one by its location.
const CidResolver resolve = [](std::string_view ref, bool isCid) -> std::string {
    // isCid marks a "cid:" reference. An empty result means the part is unknown, and the cases
    // expect the attribute naming it to be dropped.
    if (isCid)
        return ref == "pic" ? "data:image/png;base64,AA==" : "";
    return ref == "image001.png" ? "data:image/png;base64,AQ==" : "";
};

TEST(HtmlScrub, NothingOfTheMailRunsAsScript)
{
    // Script elements go in any case or namespace, together with on* handlers and
    // javascript:/vbscript: URLs hidden by entities, tabs or blanks. Frames, objects, meta, base,
    // comments and CSS expressions go too. Stray < and > are escaped, attributes are re-quoted in
    // double quotes, an unclosed tag is dropped, and only body content is kept. Known cid: and
    // location references become data URLs.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>x</p>", "<p>x</p>"},
        {"<script>alert(1)</script>ok", "ok"},
        {"<ScRiPt src=//evil>alert(1)</sCrIpT >ok", "ok"},
        {"<svg><script>alert(1)</script></svg>", "<svg></svg>"},
        {"<svg:script>alert(1)</svg:script>ok", "ok"},
        {"<img src=x onerror=alert(1)>", "<img>"},
        {"<img src=x ONERROR = 'alert(1)' alt=\"a\">", "<img alt=\"a\">"},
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
        {"<img src=\"image001.png\"><img src=\"other.png\">", "<img src=\"data:image/png;base64,AQ==\"><img>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrubHtml(c.in, resolve), c.out) << c.in;
}

TEST(HtmlScrub, NothingIsLoadedFromElsewhere)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view in;
        const char* out;
    } cases[] = {
        {"<img src=\"http://t.example/a.png\" alt=a>", "<img alt=\"a\">"},
        {"<img src=\"&#104;ttp://t.example/a.png\"><img src=\"//t.example/b.png\">", "<img><img>"},
        {"<img src=\"data:image/png;base64,AA==\">", "<img src=\"data:image/png;base64,AA==\">"},
        {"<img src=\"data:image/svg+xml,<svg/>\">", "<img>"},
        {"<img srcset=\"http://t/a.png 2x\" src=\"cid:pic\">", "<img src=\"data:image/png;base64,AA==\">"},
        {"<video poster=\"http://t/p.png\" src=\"http://t/v.mp4\"></video>", "<video></video>"},
        {"<table background=\"http://t/b.png\"><tr><td background=\"image001.png\">x</td></tr></table>",
         "<table><tr><td background=\"data:image/png;base64,AQ==\">x</td></tr></table>"},
        {"<svg><image href=\"http://t/a.png\"/><use xlink:href=\"#s\"/><a href=\"http://t/\">l</a></svg>",
         "<svg><image /><use xlink:href=\"#s\" /><a href=\"http://t/\">l</a></svg>"},
        {"<a href=\"http://t/x\" ping=\"http://t/p\">x</a>", "<a href=\"http://t/x\">x</a>"},
        {"<div style=\"background:url(http://t/a.png) red\">x</div>", "<div style=\"background:none red\">x</div>"},
        {"<div style=\"background:u\\72l(http://t/a.png)\">x</div>", "<div style=\"background:none\">x</div>"},
        // Zero bytes are dropped from what is written, so they cannot cut a name for the check alone.
        {"<div style=\"background:u\\72l\0\0(http://t/a.png)\">x</div>"sv, "<div style=\"background:none\">x</div>"},
        {"<div style=\"background:url(cid:pic)\">x</div>",
         "<div style=\"background:url(&quot;data:image/png;base64,AA==&quot;)\">x</div>"},
        {"<svg><rect fill=\"url(http://t/p.svg#g)\" stroke=\"url(#g)\"/></svg>",
         "<svg><rect fill=\"none\" stroke=\"url(#g)\" /></svg>"},
        {"<style>@import \"http://t/a.css\";@\\69mport url(b.css) screen;p{color:red}</style>",
         "<style>p{color:red}</style>"},
        {"<style>@font-face{font-family:f;src:url('http://t/f.woff') format('woff')}</style>",
         "<style>@font-face{font-family:f;src:none format('woff')}</style>"},
        {"<style>b{background:image-set(\"http://t/a.png\" 1x)}</style>", "<style>b{background:image-set(\"\" 1x)}</style>"},
        {"<style>b{background:\\75\\72\\6c(http://t/a.png)}s{background:u\\72<l(http://t/b)}</style>",
         "<style>b{background:none}s{background:none}</style>"},
        {"<style>i{background:url(data:image/png;base64,AA==)}u{filter:url(#f)}q{content:\"url(http://t/a)\"}"
         "/* url(http://t/c) */</style>",
         "<style>i{background:url(data:image/png;base64,AA==)}u{filter:url(#f)}q{content:\"url(http://t/a)\"}"
         "/* url(http://t/c) */</style>"},
        {"<p title=\"url(http://t/a)\">x</p>", "<p title=\"url(http://t/a)\">x</p>"},
        {"<style>b{background:u\\72l\0(http://t/a.png)}</style>"sv, "<style>b{background:none}</style>"},
    };
    for (const auto& c : cases) {
        const std::string once = ScrubHtml(c.in, resolve);
        EXPECT_EQ(once, c.out) << c.in;
        // Scrubbing the output again must give the same text, so one pass leaves nothing that a
        // second pass would still change.
        EXPECT_EQ(ScrubHtml(once, resolve), once) << c.in;
    }
}

TEST(HtmlToText, KeepsWhatAReaderSees)
{
    const struct {
        const char* in;
        // The cases expect closing paragraphs and br to become line breaks and style and script
        // content to be dropped. Entities are decoded into UTF-8, and list items are prefixed with
        // "* ". Runs of blanks shrink to one and are trimmed at both ends, while unknown entities
        // and a lone & stay as written.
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
