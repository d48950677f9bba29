// Hostile mails opened by headless Chromium: the exported HTML file, the preview's rendered page and the HTML
// report make no request to the network and run no script of the mail. Every address in the mails names a
// listening socket of the test, so each request that arrives tells which vector and which page made it.
#include "exported_mail.h"
#include "msg_test_support.h"

#include "os/file_system.h"
#include "os/text_convert.h"
#include "rdo/rdo_session.h"
#include "save/html_report.h"
#include "web/mht_render.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vt::msg {
namespace {

using rdo::test::ReadFile;
using rdo::test::WriteFile;
using test::Exported;

using Clock = std::chrono::steady_clock;

/// A request that reached the listener: its first line ("-" when the connection sent none) and when it came.
struct Request {
    std::string line;
    Clock::time_point at;
};

/// A socket listening on 127.0.0.1 at a free port; it answers every request with "204 No Content" and keeps the
/// requests.
class Listener {
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 64) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Listener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Port() const { return m_port; }
    std::vector<Request> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            const Clock::time_point at = Clock::now();
            std::string request;
            std::array<char, 4096> buf{};
            pollfd q{c, POLLIN, 0};
            while (request.find("\r\n") == std::string::npos && ::poll(&q, 1, 1000) > 0) {
                const ssize_t n = ::read(c, buf.data(), buf.size());
                if (n <= 0)
                    break;
                request.append(buf.data(), static_cast<std::size_t>(n));
            }
            static const char kAnswer[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = ::write(c, kAnswer, sizeof kAnswer - 1);
            ::close(c);
            const std::size_t eol = request.find("\r\n");
            std::lock_guard lock(m_mutex);
            m_requests.push_back({eol == std::string::npos ? std::string("-") : request.substr(0, eol), at});
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
};

/// One hostile body; "{U}" stands for the listener's address with the page kind and the vector's name as the
/// path, "{P}" for the address without a path.
struct Vector {
    const char* name;
    const char* html;
};

// Each body begins its visible text with "seen" so that a page that rendered can be told from one that failed.
const Vector kVectors[] = {
    {"img-src", "<p>seen</p><img src=\"{U}a.png\"><img src=\"&#104;ttp://{P}{U0}b.png\">"},
    {"img-srcset", "<p>seen</p><img srcset=\"{U}a.png 1x, {U}b.png 2x\"><picture><source srcset=\"{U}c.png\">"
                   "<img alt=p></picture>"},
    {"video-poster-src", "<p>seen</p><video poster=\"{U}p.png\" src=\"{U}v.mp4\" autoplay></video>"},
    {"audio-source-track", "<p>seen</p><audio autoplay><source src=\"{U}a.mp3\"></audio>"
                           "<video><track default src=\"{U}t.vtt\"></video>"},
    {"input-image", "<p>seen</p><input type=image src=\"{U}i.png\">"},
    {"background-attribute", "<body background=\"{U}b.png\"><p>seen</p><table background=\"{U}t.png\"><tr>"
                             "<td background=\"{U}d.png\">x</td></tr></table></body>"},
    {"css-url-style-attribute", "<p>seen</p><div style=\"background:url({U}s.png);width:9px;height:9px\">x</div>"
                                "<ul style=\"list-style-image:url('{U}l.png')\"><li>x</li></ul>"},
    {"css-url-style-element", "<style>div{background-image:url(\"{U}s.png\")}p::before{content:url({U}c.png)}"
                              "</style><p>seen</p><div>x</div>"},
    {"css-import", "<style>@import \"{U}i.css\";@import url({U}j.css);@\\69mport '{U}k.css';</style><p>seen</p>"},
    {"css-font-face", "<style>@font-face{font-family:f;src:url({U}f.woff) format('woff')}p{font-family:f}</style>"
                      "<p>seen text</p>"},
    {"css-escaped-url", "<p>seen</p><div style=\"background:u\\72l({U}a.png)\">x</div>"
                        "<style>span{background:\\75\\72\\6c({U}b.png)}b{background:URL({U}c.png)}</style>"
                        "<span>x</span><b>x</b>"},
    {"css-image-set", "<p>seen</p><div style=\"background-image:image-set('{U}a.png' 1x)\">x</div>"
                      "<i style=\"background-image:-webkit-image-set('{U}b.png' 1x)\">x</i>"},
    {"svg-image-href", "<p>seen</p><svg width=20 height=20><image href=\"{U}a.png\" width=10 height=10 />"
                       "<image xlink:href=\"{U}b.png\" width=10 height=10 /></svg>"},
    {"svg-use-feimage", "<p>seen</p><svg width=20 height=20><use href=\"{U}u.svg#a\"/><filter id=f>"
                        "<feImage href=\"{U}fe.png\"/></filter><rect filter=\"url(#f)\" width=9 height=9 />"
                        "<rect fill=\"url({U}p.svg#g)\" width=9 height=9 /></svg>"},
    {"link-element", "<link rel=stylesheet href=\"{U}l.css\"><link rel=prefetch href=\"{U}p\">"
                     "<link rel=preconnect href=\"{U}c\"><link rel=preload as=image href=\"{U}i.png\"><p>seen</p>"},
    {"meta-refresh", "<html><head><meta http-equiv=\"refresh\" content=\"0;url={U}r\"></head><body><p>seen</p>"
                     "</body></html>"},
    {"base-href", "<html><head><base href=\"{U}\"></head><body><p>seen</p><img src=\"rel.png\"></body></html>"},
    {"iframe-srcdoc-src", "<p>seen</p><iframe srcdoc=\"<img src='{U}f.png'>\"></iframe><iframe src=\"{U}g.html\">"
                          "</iframe>"},
    {"object-embed", "<p>seen</p><object data=\"{U}o.svg\"></object><embed src=\"{U}e.svg\">"},
    {"script", "<p>seen</p><script>fetch('{U}s');document.title='PW'+'NED'</script>"},
    {"event-handler", "<p>seen</p><img src=x onerror=\"fetch('{U}h');document.body.append('PW'+'NED')\">"
                      "<svg onload=\"document.body.append('PW'+'NED')\"></svg>"},
    {"javascript-url", "<p>seen</p><iframe src=\"javascript:fetch('{U}j')\"></iframe>"
                       "<object data=\"javascript:fetch('{U}o')\"></object>"},
    {"head-in-comment", "<!-- <head> --><p>seen</p><img src=\"{U}a.png\">"},
    {"content-before-head", "<p>seen</p><img src=\"{U}a.png\"><html><head><title>t</title></head><body></body></html>"},
    {"link-stays", "<p>seen</p><a href=\"{U}l\">a link</a>"},
    {"mail-policy-loosens", "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"img-src *\">"
                            "</head><body><p>seen</p><img src=\"{U}a.png\"></body></html>"},
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::string Body(const Vector& v, const std::string& kind, int port)
{
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string path = "/" + kind + "/" + v.name + "/";
    std::string html = Replace(v.html, "{P}", host);
    html = Replace(html, "{U0}", path);
    return Replace(html, "{U}", "http://" + host + path);
}

std::string Mail(const std::string& html)
{
    return "From: a@example.com\nTo: b@example.com\nSubject: vector\nMIME-Version: 1.0\n"
           "Content-Type: text/html; charset=utf-8\n\n" + html + "\n";
}

/// The page's DOM after Chromium opened it from its file, given a few seconds of virtual time.
std::string OpenInChromium(const std::wstring& page, const std::wstring& profile)
{
    return test::RunCommand("timeout -k 5 60 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic "
                            "--no-first-run --disable-background-networking --disable-component-update "
                            "--disable-sync --user-data-dir='" + ToUtf8(profile) + "' --virtual-time-budget=3000 "
                            "--dump-dom 'file://" + ToUtf8(page) + "'");
}

class Rows : public CReportRows {
public:
    explicit Rows(std::vector<std::wstring> cells) : m_cells(std::move(cells)) {}
    int ColumnCount() const override { return static_cast<int>(m_cells.size()); }
    std::size_t RowCount() const override { return 1; }
    std::wstring HeaderText(int col) const override { return L"C" + std::to_wstring(col); }
    std::wstring_view CellText(std::size_t, int col) const override { return m_cells[static_cast<std::size_t>(col)]; }

private:
    std::vector<std::wstring> m_cells;
};

struct Page {
    std::string kind;    // "export", "preview" or "report"
    std::string vector;
    std::wstring path;
    std::string dom{};
    Clock::time_point opened{}, closed{};
};

/// The page a request names by its path ("kind/vector"); for a connection that sent no request, the pages that
/// were open when it came.
std::string Source(const Request& r, const std::vector<Page>& pages)
{
    const std::size_t slash = r.line.find(" /");
    const std::size_t kindEnd = slash == std::string::npos ? slash : r.line.find('/', slash + 2);
    const std::size_t nameEnd = kindEnd == std::string::npos ? kindEnd : r.line.find('/', kindEnd + 1);
    if (nameEnd != std::string::npos)
        return r.line.substr(slash + 2, nameEnd - slash - 2);
    std::string open;
    for (const Page& p : pages)
        if (p.opened <= r.at && r.at <= p.closed)
            open += " " + p.kind + "/" + p.vector;
    return "one of" + open;
}

TEST(HtmlPagesInChromium, FetchNothingAndRunNoScriptOfTheMail)
{
    if (!FileExists(L"/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed";
    Listener listener;
    ASSERT_NE(listener.Port(), 0);
    rdo::test::TempFolder tmp;
    std::vector<Page> pages;
    std::vector<std::unique_ptr<Exported>> items;
    for (const Vector& v : kVectors) {
        // The HTML export of the mail, as the save writes it.
        auto& item = items.emplace_back(std::make_unique<Exported>(Mail(Body(v, "export", listener.Port()))));
        pages.push_back({"export", v.name, item->Export(FromUtf8(std::string(v.name) + ".html"), rdo::kExportHtml)});
        // The page the preview shows for the mail.
        const std::wstring preview = tmp / FromUtf8(std::string("preview-") + v.name + ".html");
        ASSERT_TRUE(WriteFile(preview, RenderMailAsHtml(Mail(Body(v, "preview", listener.Port())))));
        pages.push_back({"preview", v.name, preview});
    }
    // The report of a grid whose mails carry markup in their header fields.
    std::vector<std::wstring> cells;
    for (const Vector& v : kVectors)
        cells.push_back(FromUtf8(Body(v, "report", listener.Port())));
    const std::wstring report = tmp / L"report.html";
    ASSERT_EQ(WriteHtmlReport(report, Rows(cells)).status, TextFileStatus::Written);
    pages.push_back({"report", "all", report});

    // Four browsers at a time, each with a fresh profile.
    for (std::size_t first = 0; first < pages.size(); first += 4) {
        std::vector<std::future<std::string>> runs;
        for (std::size_t i = first; i < std::min(pages.size(), first + 4); ++i)
            runs.push_back(std::async(std::launch::async, [&page = pages[i], profile = tmp / (L"profile" + std::to_wstring(i))] {
                page.opened = Clock::now();
                std::string dom = OpenInChromium(page.path, profile);
                page.closed = Clock::now() + std::chrono::seconds(1);  // the listener may still be reading it
                return dom;
            }));
        for (std::size_t i = first; i < std::min(pages.size(), first + 4); ++i)
            pages[i].dom = runs[i - first].get();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a last connection still in the queue

    std::map<std::string, std::vector<std::string>> requests;  // "kind/vector" -> request lines
    for (const Request& r : listener.Requests())
        requests[Source(r, pages)].push_back(r.line);
    std::cout << "vector | export | preview | report\n";
    for (const Vector& v : kVectors) {
        std::cout << v.name;
        for (const char* kind : {"export", "preview", "report"})
            std::cout << " | " << requests[std::string(kind) + "/" + v.name].size();
        std::cout << "\n";
    }
    for (const Page& p : pages) {
        SCOPED_TRACE(p.kind + " page of " + p.vector);
        EXPECT_TRUE(p.dom.find("seen") != std::string::npos) << "the page did not render:\n" << p.dom;
        EXPECT_EQ(p.dom.find("PWNED"), std::string::npos) << "a script of the mail ran:\n" << p.dom;
        if (p.vector == "link-stays" && p.kind != "report") {  // a link the user clicks stays a link
            EXPECT_NE(p.dom.find("<a href=\"http://127.0.0.1:" + std::to_string(listener.Port()) + "/"), std::string::npos)
                << p.dom;
        }
    }
    for (const auto& [key, lines] : requests)
        for (const std::string& line : lines)
            ADD_FAILURE() << "request from the " << key << " page: " << line;
}

}  // namespace
}  // namespace vt::msg
