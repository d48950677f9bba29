// The preview's rendering of a ".mht" mail: HTML body with inline parts, text fallback, the content policy.
#include "web/mht_render.h"
#include "web/webview_lockdown.h"

#include <cwchar>
#include <vector>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Plain substring test behind every expectation below. An empty part always counts as found, so
// each "present" entry must be non-empty to test anything.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The HTML part is quoted-printable Latin-1, and its img refers to the PNG part through the cid
// scheme. That PNG part carries the matching Content-ID, so the renderer must inline it as a data
// URL with its base64 text kept verbatim.
TEST(MhtRender, HtmlBodyWithInlineImageBecomesADataUrl)
{
    // In quoted-printable "=3D" decodes to "=", so the body holds src="cid:logo@x". "=FC=DF" are
    // the Latin-1 bytes FC and DF.
    const std::string mail =
        "Subject: pic\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<html><head><title>t</title></head><body>Gr=FC=DFe <img src=3D\"cid:logo@x\"></body></html>\r\n"
        "--b1\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "iVBORw0KGgo=\r\n--b1--\r\n";
    const std::string html = RenderMailAsHtml(mail);
    EXPECT_TRUE(Contains(html, "src=\"data:image/png;base64,iVBORw0KGgo=\""));
    // The cid reference is replaced, not kept beside the data URL.
    EXPECT_FALSE(Contains(html, "cid:"));
    // FC and DF become the UTF-8 pairs C3 BC and C3 9F. The literal is split so that "e" is not
    // read as one more hex digit of \x9F.
    EXPECT_TRUE(Contains(html, "Gr\xC3\xBC\xC3\x9F" "e"));  // converted to UTF-8
    // Our head elements come first, inside the mail's own head.
    const auto head = html.find("<head>");
    ASSERT_NE(head, std::string::npos);
    // head + 6 is just past the six characters of "<head>". So the charset meta and the policy
    // meta must be the very first things in the head, ahead of the mail's own title.
    EXPECT_EQ(html.find("<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\""), head + 6);
    EXPECT_TRUE(Contains(html, kPreviewContentPolicy));
}

TEST(MhtRender, AlternativePrefersHtmlAndTextOnlyMailIsEscaped)
{
    struct Case {
        const char* name;
        std::string mail;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Each case names strings that must appear and strings that must not. A multipart/alternative
    // mail shows only its HTML part. Plain text is escaped inside a pre element. A part marked as
    // an attachment or carrying a name is not taken as the body. In multipart/related the start
    // parameter picks the root part, even when it is not first.
    const Case cases[] = {
        {"alternative",
         "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\n"
         "Content-Type: text/plain\r\n\r\nplain words\r\n--x\r\nContent-Type: text/html\r\n\r\n<b>rich words</b>\r\n--x--\r\n",
         {"<b>rich words</b>", "Content-Security-Policy"},
         {"plain words"}},
        {"text only",
         "Subject: t\r\nContent-Type: text/plain; charset=utf-8\r\n\r\na < b & \"c\" <script>x()</script>\r\n",
         {"<pre>a &lt; b &amp; &quot;c&quot; &lt;script&gt;x()&lt;/script&gt;", "Content-Security-Policy"},
         {"<script>"}},
        {"attachment is not the body",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
         "Content-Type: text/plain\r\n\r\nbody text\r\n--m\r\nContent-Type: text/html\r\n"
         "Content-Disposition: attachment; filename=page.html\r\n\r\n<i>attached page</i>\r\n--m--\r\n",
         {"body text"},
         {"attached page"}},
        {"named part is no body",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
         "Content-Type: text/html; name=page.html\r\n\r\n<i>named page</i>\r\n--m\r\n"
         "Content-Type: text/plain\r\n\r\nbody text\r\n--m--\r\n",
         {"body text"},
         {"named page"}},
        {"related root named by start",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=r; start=\"<main@x>\"\r\n\r\n--r\r\n"
         "Content-Type: text/html\r\nContent-ID: <frame@x>\r\n\r\n<p>frame</p>\r\n--r\r\n"
         "Content-Type: text/html\r\nContent-ID: <main@x>\r\n\r\n<p>main</p>\r\n--r--\r\n",
         {"<p>main</p>"},
         {"<p>frame</p>"}},
        {"no headers at all", "just some bytes\n", {"<pre>"}, {}},
        // A line without a colon inside the header, an unknown charset and bytes that are not UTF-8: the body
        // is still shown, each byte that is not UTF-8 read as Latin-1 (a page of invalid UTF-8 shows nothing).
        {"broken header and unknown charset",
         "From broken@example.org Sat Mar  7 10:00:00 2020\n"
         "From: Broken Sender <broken@example.org\nTo: \nSubject: =?utf-8?B?!!!notbase64?= broken\n"
         "This line has no colon and is in the header\nDate: yesterday at noon\n"
         "Content-Type: text/plain; charset=\"nonexistent-charset\"\n\nBody of the broken mail with byte \xe9 and \xff, \xc3\xbc kept.\n",
         {"Body of the broken mail with byte \xc3\xa9 and \xc3\xbf, \xc3\xbc kept."},
         {}},
    };
    for (const auto& c : cases) {
        // Names the failing case in every message raised inside this loop pass.
        SCOPED_TRACE(c.name);
        const std::string html = RenderMailAsHtml(c.mail);
        // Each failure prints the missing string followed by the whole rendered page.
        for (const auto& p : c.present)
            EXPECT_TRUE(Contains(html, p)) << p << "\n" << html;
        for (const auto& a : c.absent)
            EXPECT_FALSE(Contains(html, a)) << a << "\n" << html;
    }
}

TEST(MhtRender, OurPolicyComesFirstAndTheMailLoadsNoOtherPage)
{
    struct Case {
        const char* html;
        const char* start;  // how the page begins
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Prefix that the renderer puts at the top of every page it returns; each case checks that the
    // page holds it.
    const std::string ours = "<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\"";
    // A "<head>" inside a comment, or one after body text, is not used, so a fresh "<html><head>"
    // starts the page. A doctype after leading spaces stays first. Refresh metas go even when
    // split by a nested tag or hidden behind ">" in a quoted value. Base, link, iframe, object,
    // embed and frame elements go, while tags merely starting with "meta" or "base" stay.
    const Case cases[] = {
        {"<!-- <head> --><img src=\"http://t.example/a.png\">", "<html><head>", {"<img src=\"http://t.example/a.png\">"}, {}},
        {"<p>early</p><img src=\"http://t.example/a.png\"><html><head></head></html>", "<html><head>", {"<p>early</p>"}, {}},
        {"  <!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0;url=http://t.example/\"><title>t</title>"
         "</head><body>text</body></html>",
         "<!DOCTYPE html><html><head>", {"<title>t</title>", "text"}, {"refresh"}},
        {"<me<meta x>ta http-equiv=refresh content=0>text", "<html><head>", {"text"}, {"refresh"}},
        {"<meta content=\">\" http-equiv=refresh>text", "<html><head>", {"text"}, {"refresh"}},
        {"<base href=\"http://t.example/\"><link rel=preconnect href=\"http://t.example/\"><img src=\"rel.png\">",
         "<html><head>", {"rel.png"}, {"<base", "<link"}},
        {"<iframe src=\"http://t.example/f\"><img src=x onerror=alert(1)></IFRAME >after", "<html><head>", {"after"},
         {"iframe", "onerror"}},
        {"<object data=\"http://t.example/o\">fallback</object><embed src=\"http://t.example/e\"><frame src=x>",
         "<html><head>", {"fallback"}, {"<object", "<embed", "<frame"}},
        {"<metadata>kept</metadata><baseline>", "<html><head>", {"<metadata>kept", "<baseline>"}, {}},
    };
    for (const auto& c : cases) {
        // Every case is wrapped as a single text/html part in UTF-8.
        const std::string html = RenderMailAsHtml(
            std::string("MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n") + c.html + "\r\n");
        SCOPED_TRACE(c.html);
        EXPECT_TRUE(html.starts_with(c.start)) << html;
        EXPECT_NE(html.find(ours), std::string::npos) << html;
        // The first expected string must lie after the first "</head>". This means the mail's
        // content never lands inside the head that carries the policy.
        EXPECT_GT(html.find(c.present.front()), html.find("</head>")) << "the mail comes after our head\n" << html;
        for (const auto& p : c.present)
            EXPECT_TRUE(Contains(html, p)) << p << "\n" << html;
        for (const auto& a : c.absent)
            EXPECT_FALSE(Contains(html, a)) << a << "\n" << html;
    }
}

TEST(MhtRender, MissingFileIsReported)
{
    std::string html = "unchanged";
    // A file that cannot be read yields 0 and leaves the output string as it was.
    EXPECT_EQ(RenderMhtFile(L"/nonexistent/dir/Tmp1.mht", html), 0);
    EXPECT_EQ(html, "unchanged");
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

TEST(PreviewAddress, OnlyLocalPagesMayBeNavigated)
{
    struct Case {
        const wchar_t* url;
        bool local;
    };
    // The scheme check ignores case, as "DATA:" shows, and an empty address counts as local. Only
    // http, https, ftp and javascript addresses are refused here.
    const Case cases[] = {{L"file:///tmp/VelmoraMBOXTmp/Tmp1.mht", true}, {L"about:blank", true},
                          {L"DATA:text/html,x", true},                    {L"", true},
                          {L"https://www.example.org/", false},          {L"http://tracker.example/p.gif", false},
                          {L"ftp://x.example/", false},                  {L"javascript:alert(1)", false}};
    // The wide URL is narrowed character by character just for the failure message; every case
    // here is ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(IsLocalPreviewAddress(c.url), c.local) << std::string(c.url, c.url + wcslen(c.url));
}

}  // namespace
}  // namespace vt
