// msg-bench: writes a generated mbox (text and HTML mails, inline pictures, attachments of up to several MB,
// attached mails), then for each export format, in a process of its own, reads the mails one by one, imports
// them and exports each to a file, and prints MB/s (mailbox bytes per second, import included and export
// alone) and the peak resident memory.
//   msg-bench [--size MiB] [--folder path] [--keep]
#include "msg/html_document.h"
#include "msg/mail_document.h"
#include "msg/msg_writer.h"
#include "msg/rtf_document.h"
#include "os/text_convert.h"
#include "rdo/mail_import.h"
#include "rdo/rdo_item_document.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Xorshift state with a fixed start, shared by every helper below. The mbox depends on the order
// of Next calls, so reordering calls in MakeMail changes the generated mails even at the same
// size.
std::uint64_t g_state = 88172645463325252ull;
std::uint64_t Next()
{
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

// Like the MIME bench block, but ends lines with LF only: ceil(rawBytes / 3) * 4 characters, a
// newline after every 76 and one at the end; the reserve covers those newlines.
std::string Base64Lines(std::size_t rawBytes)
{
    static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    const std::size_t chars = (rawBytes + 2) / 3 * 4;
    out.reserve(chars + chars / 76 + 1);
    for (std::size_t i = 0; i < chars; ++i) {
        out.push_back(k[Next() & 63]);
        if (i % 76 == 75)
            out.push_back('\n');
    }
    out.push_back('\n');
    return out;
}

// Appends words until at least `bytes` bytes, overshooting by up to one word and separator. About
// one separator in twelve is a newline. Sizes count UTF-8 bytes, since several words are
// multi-byte.
std::string Words(std::size_t bytes)
{
    static const char* const words[] = {"report", "meeting", "budget", "Grüße", "schedule", "review", "numbers",
                                        "tomorrow", "über", "project", "draft", "quarter", "€100", "déjà"};
    std::string s;
    while (s.size() < bytes) {
        // The modulus 14 is the number of entries in `words`.
        s += words[Next() % 14];
        s += (Next() % 12 == 0) ? "\n" : " ";
    }
    return s;
}

std::string MakeMail(std::size_t index)
{
    // `kind` sets the attachment count: 0-3 none, 4-7 one, 8-9 two. Kind 9 attachments are 1 to 5
    // MB raw, and the others 5 KB to about 405 KB. Kind 5 also gets an attached mail.
    const unsigned kind = static_cast<unsigned>(Next() % 10);
    // This separator is what MboxReader splits on; no word in Words starts with "From ", so body
    // lines never match it.
    std::string m = "From sender@example.com Mon Dec 14 09:00:00 2026\n";
    m += "From: Sender " + std::to_string(index) + " <sender" + std::to_string(index % 50) + "@example.com>\n";
    m += "To: Bob <bob@example.com>, carol@example.com\nCc: Dave <dave@example.com>\n";
    m += "Subject: Mail " + std::to_string(index) + " =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n";
    m += "Date: Mon, 14 Dec 2026 09:00:00 +0000\nMessage-ID: <m" + std::to_string(index) + "@example.com>\n";
    m += "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"MIX\"\n\n";
    m += "--MIX\nContent-Type: multipart/related; boundary=\"REL\"\n\n--REL\n";
    m += "Content-Type: multipart/alternative; boundary=\"ALT\"\n\n";
    const std::string text = Words(2000 + Next() % 20000);
    m += "--ALT\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + text + "\n";
    m += "--ALT\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n<html><body><p>" + text +
         "</p><img src=\"cid:pic@example.com\"><script>alert(1)</script></body></html>\n--ALT--\n";
    m += "--REL\nContent-Type: image/png\nContent-ID: <pic@example.com>\nContent-Transfer-Encoding: base64\n\n" +
         Base64Lines(3000 + Next() % 30000) + "--REL--\n";
    // Attachments: most mails small ones, some a few hundred KB, a few several MB.
    const std::size_t attachments = kind < 4 ? 0 : kind < 8 ? 1 : 2;
    for (std::size_t a = 0; a < attachments; ++a) {
        const std::size_t size = kind == 9 ? 1'000'000 + Next() % 4'000'000 : 5'000 + Next() % 400'000;
        m += "--MIX\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"file" +
             std::to_string(a) + ".pdf\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(size);
    }
    if (kind == 5)
        m += "--MIX\nContent-Type: message/rfc822\n\nFrom: inner@example.com\nTo: bob@example.com\n"
             "Subject: Inner\nMIME-Version: 1.0\nContent-Type: text/plain\n\n" + Words(3000) + "\n";
    m += "--MIX--\n\n";
    return m;
}

/// Reads an mbox one mail at a time (split at "From " lines).
class MboxReader {
public:
    explicit MboxReader(const fs::path& p) : m_in(p, std::ios::binary) {}
    // Returns one mail: the lines from one "From " line up to the next. The separator that ends a
    // mail is kept in m_pending and begins the next call's mail. A "From " line on an empty mail
    // starts it instead of ending it. Lines get '\n' back, so a CR before it stays. Returns false
    // only when nothing is left.
    bool Next(std::string& mail)
    {
        mail.clear();
        if (!m_pending.empty())
            mail = std::move(m_pending), m_pending.clear();
        std::string line;
        while (std::getline(m_in, line)) {
            if (line.starts_with("From ") && !mail.empty()) {
                m_pending = line + "\n";
                return true;
            }
            mail += line;
            mail += '\n';
        }
        return !mail.empty();
    }

private:
    std::ifstream m_in;
    std::string m_pending;
};

struct Result {
    double seconds = 0;
    double exportSeconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t outBytes = 0;
    std::uint64_t mails = 0;
    std::uint64_t failed = 0;
    long peakKiB = 0;
};

// For each mail: import it, drop its text, then export to a numbered file. `seconds` spans
// reading, import and export; `exportSeconds` only the write calls. The peak resident size is
// taken after the loop and, as ru_maxrss, covers the whole process.
Result RunFormat(const fs::path& mbox, const fs::path& outFolder, const std::string& format)
{
    Result r;
    fs::create_directories(outFolder);
    MboxReader reader(mbox);
    std::string mail;
    const auto start = Clock::now();
    Clock::duration exportTime{};
    while (reader.Next(mail)) {
        r.bytes += mail.size();
        ++r.mails;
        vt::pst::MessageData data;
        vt::rdo::MailImportReport report;
        vt::rdo::ImportMailBytes(mail, data, report);
        // Releasing the mail text before export keeps it out of the memory peak measured during
        // the write.
        mail.clear();
        mail.shrink_to_fit();
        const fs::path out = outFolder / (std::to_string(r.mails) + "." + format);
        const std::wstring path = vt::FromFsPath(out);
        std::string error;
        const auto t0 = Clock::now();
        bool ok = false;
        if (format == "msg")
            ok = vt::msg::WriteMsgFile(data, path, error);
        else if (format == "rtf")
            ok = vt::msg::WriteRtfFile(vt::rdo::ItemDocument(data), path, error);
        else
            ok = vt::msg::WriteHtmlFile(vt::rdo::ItemDocument(data), path, error);
        exportTime += Clock::now() - t0;
        if (!ok) {
            ++r.failed;
            std::fprintf(stderr, "mail %llu: %s\n", static_cast<unsigned long long>(r.mails), error.c_str());
        } else {
            std::error_code ec;
            r.outBytes += fs::file_size(out, ec);
        }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.exportSeconds = std::chrono::duration<double>(exportTime).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    r.peakKiB = ru.ru_maxrss;
    return r;
}

}  // namespace

// Defaults: 256 MiB mailbox in a temp folder named with the process id, removed at the end unless
// --keep; unknown options are ignored.
int main(int argc, char** argv)
{
    std::size_t sizeMiB = 256;
    fs::path folder = fs::temp_directory_path() / ("msg-bench-" + std::to_string(getpid()));
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            sizeMiB = std::strtoul(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--folder") && i + 1 < argc)
            folder = argv[++i];
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
    }
    fs::create_directories(folder);
    const fs::path mbox = folder / "bench.mbox";
    {
        std::ofstream out(mbox, std::ios::binary);
        std::uint64_t written = 0;
        // Stops after the first mail that reaches the size, so the mbox exceeds --size by part of
        // a mail.
        for (std::size_t i = 1; written < sizeMiB * 1024 * 1024; ++i) {
            const std::string m = MakeMail(i);
            out.write(m.data(), static_cast<std::streamsize>(m.size()));
            written += m.size();
        }
    }
    std::printf("mailbox: %.1f MiB\n", static_cast<double>(fs::file_size(mbox)) / (1024.0 * 1024.0));
    int status = 0;
    // Each format runs in a forked child, so its ru_maxrss peak is its own and not inflated by an
    // earlier format. stdout is flushed before fork so buffered text is not printed twice.
    for (const char* format : {"msg", "rtf", "html"}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const Result r = RunFormat(mbox, folder / format, format);
            const double mb = static_cast<double>(r.bytes) / 1e6;
            std::printf("%-4s %6llu mails, %7.1f MB in, %7.1f MB out: %6.1f MB/s with import, %6.1f MB/s export "
                        "alone, peak %.1f MiB, failed %llu\n",
                        format, static_cast<unsigned long long>(r.mails), mb, static_cast<double>(r.outBytes) / 1e6,
                        mb / r.seconds, mb / r.exportSeconds, static_cast<double>(r.peakKiB) / 1024.0,
                        static_cast<unsigned long long>(r.failed));
            std::fflush(stdout);
            std::error_code ec;
            if (!keep)
                fs::remove_all(folder / format, ec);
            // _exit skips exit-time cleanup in the child; stdout was flushed just before. Any
            // failed mail gives status 1, which the parent turns into its own result.
            _exit(r.failed ? 1 : 0);
        }
        int st = 0;
        waitpid(child, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
            status = 1;
    }
    if (!keep) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    return status;
}
