// mime-bench: throughput of the header reading on generated mails, against Python's email package.
//
//   mime-bench headers FILE...        one line per file: name, To, From, Subject, date text, 1/0 attachments
//                                      (tab-separated, as the header reading gives them for an mbox mail)
//   mime-bench compare [COUNT] [DIR]  writes COUNT (100000) mails of mixed shapes into DIR (a new temporary
//                                      folder), times the header reading over them and then
//                                      email.parser.BytesParser(policy=email.policy.default) taking the same
//                                      fields (/usr/bin/python3), prints both, and deletes the mails
//   mime-bench stress                 the full-size hostile mails: 10,000 nested multiparts, a 100 MB header
//                                      line, a million parts; time of each and the peak memory of the process
#include "cdo/ado_stream.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "mailbox/mail_header.h"
#include "os/file_system.h"
#include "os/text_convert.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Wall time since `since`, in seconds, on the steady clock.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Flattens tabs and line breaks to spaces so that each field stays in its own column of one
// tab-separated output line.
std::string Clean(const std::wstring& text)
{
    std::string out = vt::ToUtf8(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// Reads and prints one row per file argument, from argv[2] on. When the path has no file-name
// part, the argument itself is printed. Always returns 0.
int Headers(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        std::wstring path = vt::FromFsPath(std::filesystem::path(argv[i]));
        vt::MailHeaderInfo info = vt::ReadMailHeader(path, false, nullptr);
        std::string name = vt::ToUtf8(vt::GetFileNameFromPath(path));
        if (name.empty())
            name = argv[i];
        std::printf("%s\t%s\t%s\t%s\t%s\t%d\n", name.c_str(), Clean(info.strTo).c_str(), Clean(info.strFrom).c_str(),
                    Clean(info.strSubject).c_str(), Clean(info.strDate).c_str(), info.bHasAttachments ? 1 : 0);
    }
    return 0;
}

// Emits random base64 characters for `bytes` raw bytes, ceil(bytes / 3) * 4 of them, with CRLF
// after every 76. E.g. 3000 bytes give 4000 characters: 52 full lines and a 48-character last
// line, followed by a closing CRLF. No '=' padding is produced.
std::string Base64Block(std::mt19937& random, std::size_t bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t chars = (bytes + 2) / 3 * 4;
    for (std::size_t i = 0; i < chars; ++i) {
        out.push_back(kAlphabet[random() % 64]);
        if (i % 76 == 75)
            out += "\r\n";
    }
    return out + "\r\n";
}

/// One mail of shape `n % 5`: plain, HTML, alternative, mixed with attachments, encoded headers.
std::string MakeMail(std::size_t n, std::mt19937& random)
{
    // Subjects follow n % 5, in step with the body shape; several are RFC 2047 encoded words, so
    // header decoding is exercised.
    static const char* kSubjects[] = {
        "Quarterly figures", "=?utf-8?B?0J/RgNC40LLQtdGCLCDQvNC40YA=?=", "=?iso-8859-1?Q?R=E9union_demain?=",
        "=?koi8-r?B?8NLJ18XU?= and more", "Re: =?utf-8?Q?caf=C3=A9?= =?utf-8?Q?_order?="};
    std::ostringstream m;
    // Day and hour digits vary with n: day 1 + n % 28, hour digit n % 10.
    m << "Received: from relay" << n % 97 << ".example.org by mx.example.net; Tue, " << 1 + n % 28
      << " Mar 2013 0" << n % 10 << ":07:03 +0100\r\n";
    m << "Date: Tue, " << 1 + n % 28 << " Mar 2013 08:0" << n % 10 << ":00 +0100\r\n";
    m << "From: \"Sender " << n << "\" <sender" << n << "@example.org>\r\n";
    m << "To: =?utf-8?Q?J=C3=BCrgen?= <j" << n % 1000 << "@example.net>, other@example.net\r\n";
    m << "Subject: " << kSubjects[n % 5] << " " << n << "\r\n";
    m << "Message-ID: <" << n << "@example.org>\r\nMIME-Version: 1.0\r\n";
    std::string para = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\r\n";
    // Shape 3 carries two base64 attachments, of 3000 and 1500 raw bytes; the other shapes have
    // none.
    switch (n % 5) {
    case 0:
        m << "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
        for (int i = 0; i < 12; ++i)
            m << para;
        break;
    case 1:
        m << "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<html><body>";
        for (int i = 0; i < 12; ++i)
            m << "<p>" << para << "</p>=\r\n";
        m << "</body></html>\r\n";
        break;
    case 2:
        m << "Content-Type: multipart/alternative; boundary=\"alt" << n << "\"\r\n\r\n--alt" << n
          << "\r\nContent-Type: text/plain\r\n\r\n" << para << para << "--alt" << n
          << "\r\nContent-Type: text/html\r\n\r\n<p>" << para << "</p>\r\n--alt" << n << "--\r\n";
        break;
    case 3:
        m << "Content-Type: multipart/mixed; boundary=\"mix" << n << "\"\r\n\r\n--mix" << n
          << "\r\nContent-Type: text/plain\r\n\r\n" << para << "--mix" << n
          << "\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Disposition: attachment; "
             "filename=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          << Base64Block(random, 3000) << "--mix" << n
          << "\r\nContent-Type: image/png; name=\"=?utf-8?Q?B=C3=BCro.png?=\"\r\nContent-Disposition: attachment\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n"
          << Base64Block(random, 1500) << "--mix" << n << "--\r\n";
        break;
    default:
        m << "Cc: =?iso-8859-1?Q?Fran=E7ois?= <f@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xc3\xbc\xc3\x9f" "e\r\n"
          << para << para;
        break;
    }
    return m.str();
}

// Parses each file in sorted name order and takes the same fields. The date comes from the text
// after the last ';' of Received, or else from Date, formatted in local time. It prints the row
// count and the parse seconds, which Compare reads back.
const char* kPythonReader = R"PY(
import email.parser, email.policy, email.utils, os, sys, time
folder = sys.argv[1]
names = sorted(os.listdir(folder))
parser = email.parser.BytesParser(policy=email.policy.default)
start = time.perf_counter()
rows = 0
for name in names:
    with open(os.path.join(folder, name), 'rb') as f:
        msg = parser.parse(f)
    subject = str(msg['subject'] or '')
    to = str(msg['to'] or '')
    sender = str(msg['from'] or '')
    has_attachments = any(True for _ in msg.iter_attachments())
    text = ''
    received = msg['received']
    when = None
    try:
        if received is not None and ';' in str(received):
            when = email.utils.parsedate_to_datetime(str(received).rsplit(';', 1)[1].strip())
        elif msg['date'] is not None:
            when = msg['date'].datetime
    except Exception:
        when = None
    if when is not None:
        text = when.astimezone().strftime('%m/%d/%Y %H:%M:%S')
    rows += 1
print('%d %.6f' % (rows, time.perf_counter() - start))
)PY";

// COUNT defaults to 100000 and DIR to a new temp folder with a random suffix. Mails are written
// first and are not timed with the reading. Then ReadMailHeader and the Python script are each
// timed over the same files. Returns 1 when the script exits non-zero or reports a different row
// count.
int Compare(int argc, char** argv)
{
    std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    std::filesystem::path folder = argc > 3 ? std::filesystem::path(argv[3])
                                            : vt::ToFsPath(vt::SystemTempFolder())
                                                  / ("mime-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::mt19937 random(12345);
    std::vector<std::wstring> paths;
    std::uint64_t bytes = 0;
    auto start = Clock::now();
    for (std::size_t n = 0; n < count; ++n) {
        char name[32];
        // Zero-padding makes the script's sorted order match generation order, e.g. mail 42 is
        // "0000042.eml".
        std::snprintf(name, sizeof(name), "%07zu.eml", n);
        std::filesystem::path path = folder / name;
        std::string mail = MakeMail(n, random);
        bytes += mail.size();
        // The temporary stream is flushed and closed at the end of the statement, before the
        // reader opens the file.
        std::ofstream(path, std::ios::binary).write(mail.data(), static_cast<std::streamsize>(mail.size()));
        paths.push_back(vt::FromFsPath(path));
    }
    std::printf("generated %zu mails (%.1f MB) in %s in %.2f s\n", count, bytes / 1e6, folder.string().c_str(),
                Seconds(start));

    start = Clock::now();
    std::size_t withDate = 0, withAttachments = 0, withSubject = 0;
    for (const std::wstring& path : paths) {
        vt::MailHeaderInfo info = vt::ReadMailHeader(path, false, nullptr);
        withDate += !info.strDate.empty();
        withAttachments += info.bHasAttachments;
        withSubject += !info.strSubject.empty();
    }
    double ours = Seconds(start);
    std::printf("ReadMailHeader:            %8.3f s  %9.0f mails/s  %7.1f MB/s  (subject %zu, date %zu, "
                "attachments %zu)\n",
                ours, count / ours, bytes / 1e6 / ours, withSubject, withDate, withAttachments);

    // Script and result live beside the mail folder, not in it, so the script's listing holds only
    // mails and its row count can equal `count`.
    std::filesystem::path script = folder.parent_path() / (folder.filename().string() + "-reader.py");
    std::filesystem::path result = folder.parent_path() / (folder.filename().string() + "-result.txt");
    std::ofstream(script) << kPythonReader;
    std::string command = "/usr/bin/python3 '" + script.string() + "' '" + folder.string() + "' > '" + result.string()
                          + "'";
    start = Clock::now();
    int rc = std::system(command.c_str());
    double wall = Seconds(start);
    std::size_t rows = 0;
    double python = 0;
    // If the result file is missing or unreadable, rows stays 0 and the check below fails for any
    // nonzero count.
    std::ifstream(result) >> rows >> python;
    if (rc != 0 || rows != count) {
        std::printf("python reader failed (exit %d, %zu rows)\n", rc, rows);
    } else {
        std::printf("Python BytesParser(default): %6.3f s  %9.0f mails/s  %7.1f MB/s  (process %.3f s)\n", python,
                    count / python, bytes / 1e6 / python, wall);
        // Python seconds over ours, e.g. 12.0 s against 1.5 s prints 8.0x.
        std::printf("speed-up: %.1fx\n", python / ours);
    }
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    std::filesystem::remove(result, ignored);
    // Without DIR the whole generated folder is removed; with DIR only the mail files written here
    // go, and the folder itself stays.
    if (argc <= 3)
        std::filesystem::remove_all(folder, ignored);
    else
        for (const std::wstring& path : paths)
            std::filesystem::remove(vt::ToFsPath(path), ignored);
    return rc == 0 && rows == count ? 0 : 1;
}

// Reads the peak resident size (VmHWM, in kB) from Linux's /proc/self/status; returns -1 when the
// line is not found.
long PeakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int Stress()
{
    // Feeds one mail through a CDO stream and message and touches subject, both bodies, date and
    // attachments. A CCdoError is printed and leaves attachments at -1 and subject at 0 if thrown
    // before it was read. Time and peak memory are printed either way.
    auto run = [](const char* name, const std::string& mail) {
        auto start = Clock::now();
        std::size_t subject = 0;
        int attachments = -1;
        try {
            vt::CAdoStream stream;
            stream.Open();
            stream.Write(mail.data(), mail.size());
            vt::CCdoMessage message;
            message.OpenObject(stream, L"_Stream");
            subject = message.Subject().size();
            message.TextBody();
            message.HTMLBody();
            message.SentOn();
            attachments = message.Attachments().Count();
        } catch (const vt::CCdoError& e) {
            std::printf("  (%s)\n", e.what());
        }
        std::printf("%-28s %9.1f MB  %7.3f s  subject %zu chars, %d attachments, peak memory so far %ld MB\n", name,
                    mail.size() / 1e6, Seconds(start), subject, attachments, PeakMemoryKb() / 1024);
    };
    {
        std::string mail = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
        // Each level's body opens the next multipart, chaining boundaries b0 to b9999, with no
        // closing boundaries; the text leaf sits in the deepest part.
        for (int i = 1; i < 10000; ++i)
            mail += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b" +
                    std::to_string(i) + "\"\r\n\r\n";
        mail += "--b9999\r\nContent-Type: text/plain\r\n\r\nleaf\r\n";
        run("10,000 nested multiparts", mail);
    }
    // 100 << 20 is 104857600 'x' characters on a single Subject line.
    run("100 MB header line", "Subject: " + std::string(100 << 20, 'x') + "\r\n\r\nbody\r\n");
    {
        std::string mail = "Subject: many\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
        // One million one-byte parts under a single boundary "b", closed once at the end.
        for (int i = 0; i < 1000000; ++i)
            mail += "--b\r\nContent-Type: application/octet-stream; name=a\r\n\r\nx\r\n";
        mail += "--b--\r\n";
        run("1,000,000 parts", mail);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "headers")
        return Headers(argc, argv);
    if (mode == "compare")
        return Compare(argc, argv);
    if (mode == "stress")
        return Stress();
    std::fprintf(stderr, "usage: mime-bench headers FILE... | compare [COUNT] [DIR] | stress\n");
    return 2;
}
