// mailbox-bench: times the mail-offset index on a real file, and generates large mailboxes to time it on.
//   mailbox-bench index [--mapped] FILE   (".imm" when the name ends in ".imm", else mbox; the option
//                                          walks the file's mapping instead of reading it)
//   mailbox-bench generate FILE SIZE_MB (".imm" mails when the name ends in ".imm", else an mbox)
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/message_target.h"
#include "os/text_convert.h"
#include "os/ui_thread.h"
#include "os/user_messages.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

// Case-sensitive suffix test: "box.imm" is ".imm", while "box.IMM" or a name under four characters
// such as "imm" falls to mbox.
bool IsImmPath(const std::string& path)
{
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".imm") == 0;
}

/// The frame's part in indexing: a UI thread that takes the progress messages, as the program's does.
class CProgressSink : public vt::CMessageTarget {
public:
    // Counts each message it gets, of any kind, and keeps wParam only from progress-position
    // messages, so m_last ends as the last position reported; Index prints both to stderr.
    vt::LRESULT OnMessage(unsigned msg, vt::WPARAM wParam, vt::LPARAM) override
    {
        if (msg == vt::WM_SET_PROGRESS_POS)
            m_last = wParam;
        ++m_count;
        return 1;
    }
    unsigned long m_count = 0;
    vt::WPARAM m_last = 0;
};

/// A minimal UI loop on the calling thread: runs what workers hand over until `done` is set.
class CUiLoop {
public:
    // The hook passed to CUiThread::Install queues each call it is handed and wakes RunUntil. The
    // destructor uninstalls it, and Index joins the worker before this object leaves scope, so no
    // call is queued after that.
    CUiLoop()
    {
        vt::CUiThread::Install([this](std::function<void()> wake) {
            std::lock_guard guard(m_lock);
            m_calls.push_back(std::move(wake));
            m_ready.notify_one();
        });
    }
    ~CUiLoop() { vt::CUiThread::Uninstall(); }

    // Queued calls run with m_lock released, so a worker, or the call itself, can queue more work
    // without blocking on the lock. The loop returns only when `done` is set and the queue is
    // empty, so calls queued just before Finish still run. `done` is read only while m_lock is
    // held.
    void RunUntil(const bool& done)
    {
        std::unique_lock guard(m_lock);
        while (!done || !m_calls.empty()) {
            m_ready.wait(guard, [&] { return done || !m_calls.empty(); });
            while (!m_calls.empty()) {
                auto call = std::move(m_calls.front());
                m_calls.pop_front();
                guard.unlock();
                call();
                guard.lock();
            }
        }
    }

    // Sets `done` under the same lock RunUntil waits with, so the wake-up cannot fall between
    // RunUntil's test of the flag and its wait.
    void Finish(bool& done)
    {
        std::lock_guard guard(m_lock);
        done = true;
        m_ready.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_calls;
};

// Opens the mailbox and builds the index on a worker while this thread serves the UI loop, so
// progress messages are delivered as in the program. It then prints the mail count, the indexed
// bytes and the throughput. Returns 1 when opening fails, else 0.
int Index(const std::string& path, bool mapped)
{
    const bool imm = IsImmPath(path);
    const std::wstring wpath = vt::FromUtf8(path);
    vt::CMboxFile file;
    CProgressSink sink;
    file.m_hNotifyWnd = &sink;
    file.m_bAllowMapping = mapped;
    // Only a return of exactly 1 counts as an open mailbox.
    if (file.OpenMailbox(wpath) != 1) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    // The busy flag stays set from before the worker starts until after it is joined.
    vt::ProcessBusyFlag().Set(1);
    CUiLoop ui;
    bool done = false;
    double seconds = 0;
    // The index is built on a worker, the progress messages wait for this (UI) thread, as in the scan job.
    std::thread worker([&] {
        const auto start = std::chrono::steady_clock::now();
        if (imm)
            file.BuildImmIndex(wpath);
        else
            file.BuildMboxIndex();
        // `seconds` is written by the worker and read only after join, which orders the two
        // accesses.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ui.Finish(done);
    });
    ui.RunUntil(done);
    worker.join();
    vt::ProcessBusyFlag().Set(0);
    // The byte count is the last stored offset, or 0 with no offsets; e.g. a last offset of
    // 52428800 after 2.0 s prints MBps=26.2 (52428800 / 1e6 / 2).
    const unsigned long long bytes = file.m_offsets.empty() ? 0 : file.m_offsets.back();
    const std::size_t mails = MailCount(file);
    std::printf("mails=%zu bytes=%llu seconds=%.3f MBps=%.1f\n", mails, bytes, seconds,
                seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
    std::fprintf(stderr, "progress messages=%lu last=%lu\n", sink.m_count, static_cast<unsigned long>(sink.m_last));
    return 0;
}

// ---- Generator -------------------------------------------------------------------------------------------

const char* const kNames[] = {"Ann Example", "Bob Sample", "Carla Test", "Dmitri Placeholder", "Eve Demo"};
const char* const kWords[] = {"meeting", "report", "invoice", "holiday", "status", "build", "review", "lunch",
                              "question", "budget", "from", "the", "and", "of", "with", "for", "update"};

class CGenerator {
public:
    CGenerator(std::FILE* out, bool imm) : m_out(out), m_imm(imm), m_random(20240101) {}

    // Builds mail `n` into the buffer. About one mail in three uses CRLF. Sender, recipient and a
    // 2-7 word subject are random. Only mbox mails get a leading "From " separator, always ended
    // by "\n", with n % 60 as its seconds. `kind` picks the body: 0-5 plain text, 6-8 multipart
    // with HTML and a base64 part, 9 one long line. A blank line closes each mail.
    void Mail(unsigned long n)
    {
        const bool crlf = m_random() % 3 == 0;
        const char* eol = crlf ? "\r\n" : "\n";
        const std::string from = kNames[m_random() % 5];
        const std::string to = kNames[m_random() % 5];
        std::string subject = Words(2 + m_random() % 6);
        if (m_imm) {
            Add("From: ", from, " <", Mailbox(from), ">", eol);
            Add("To: ", to, " <", Mailbox(to), ">", eol);
            Add("Subject: ", subject, eol);
            Add("MIME-Version: 1.0", eol);
        } else {
            Add("From ", Mailbox(from), " Mon Jan  1 00:00:", std::to_string(n % 60), " 2024\n");
            Add("From: ", from, " <", Mailbox(from), ">", eol);
            Add("To: ", to, " <", Mailbox(to), ">", eol);
            Add("Subject: ", subject, eol);
            Add("MIME-Version: 1.0", eol);
        }
        Add("Message-ID: <", std::to_string(n), "@bench.invalid>", eol);
        const unsigned kind = m_random() % 10;
        if (kind < 6) {
            Add("Content-Type: text/plain; charset=us-ascii", eol, eol);
            Body(eol, 3 + m_random() % 60);
        } else if (kind < 9) {
            const std::string boundary = std::string("b").append(std::to_string(n));
            Add("Content-Type: multipart/mixed; boundary=\"", boundary, "\"", eol, eol);
            Add("--", boundary, eol, "Content-Type: text/html", eol, eol);
            Body(eol, 5 + m_random() % 30);
            Add("--", boundary, eol, "Content-Type: application/octet-stream", eol, "Content-Transfer-Encoding: base64", eol,
                eol);
            // 20 to 419 base64 lines of 76 characters each.
            const unsigned lines = 20 + m_random() % 400;
            for (unsigned i = 0; i < lines; ++i) {
                for (int k = 0; k < 76; ++k)
                    m_buffer += kBase64[m_random() % 64];
                m_buffer += eol;
            }
            // Only .imm mails get this reference line, naming attachmentN.bin for mail N.
            if (m_imm)
                Add("[%ImFilePath%]--attachment", std::to_string(n), ".bin", eol);
            Add("--", boundary, "--", eol);
        } else {
            // A long unbroken line, as some generators write HTML.
            Add("Content-Type: text/html", eol, eol);
            // 2000 to 31999 lowercase letters with no line break.
            const unsigned length = 2000 + m_random() % 30000;
            for (unsigned i = 0; i < length; ++i)
                m_buffer += static_cast<char>('a' + m_random() % 26);
            m_buffer += eol;
        }
        m_buffer += eol;
        // Flushes only past 1 MiB, so the buffer holds at most one mail beyond that before it is
        // written.
        if (m_buffer.size() > (1u << 20))
            Flush();
    }

    // Fold expression: appends each argument in order, and each must be something
    // std::string::append takes on its own, such as a string or a C string.
    template <class... Parts>
    void Add(const Parts&... parts)
    {
        (m_buffer.append(parts), ...);
    }

    void Flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out);
        m_written += m_buffer.size();
        m_buffer.clear();
    }

    // Adds the still-buffered bytes so Generate's size test sees everything produced, not just
    // what was flushed.
    unsigned long long Written() const { return m_written + m_buffer.size(); }

private:
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // Joins `count` random words with single spaces and no leading or trailing space; a count of 0
    // gives an empty string.
    std::string Words(unsigned count)
    {
        std::string out;
        for (unsigned i = 0; i < count; ++i) {
            if (i)
                out += ' ';
            out += kWords[m_random() % (sizeof kWords / sizeof kWords[0])];
        }
        return out;
    }

    static std::string Mailbox(const std::string& name)
    {
        std::string out;
        for (char c : name)
            out += c == ' ' ? '.' : static_cast<char>(c | 0x20);
        return out + "@example.invalid";
    }

    void Body(const char* eol, unsigned lines)
    {
        for (unsigned i = 0; i < lines; ++i) {
            // Now and then a body line that starts with ">From ", or with "From " (a new mail by the mbox rule).
            const unsigned r = m_random() % 200;
            if (r == 0)
                m_buffer += ">From the desk of the author";
            else if (r == 1 && !m_imm)
                m_buffer += "From the desk of the author";
            else
                m_buffer += Words(4 + m_random() % 12);
            m_buffer += eol;
        }
    }

    std::FILE* m_out;
    bool m_imm;
    std::mt19937 m_random;
    std::string m_buffer;
    unsigned long long m_written = 0;
};

// Writes whole mails until Written reaches SIZE_MB MiB, so the file ends slightly past the target
// after its last mail. E.g. 10 gives a target of 10485760 bytes. Returns 1 if the file cannot be
// created or fails to close.
int Generate(const std::string& path, unsigned long sizeMb)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return 1;
    }
    CGenerator generator(out, IsImmPath(path));
    const unsigned long long target = static_cast<unsigned long long>(sizeMb) * 1024 * 1024;
    unsigned long n = 0;
    while (generator.Written() < target)
        generator.Mail(++n);
    generator.Flush();
    const bool ok = std::fclose(out) == 0;
    std::printf("mails=%lu bytes=%llu\n", n, generator.Written());
    return ok ? 0 : 1;
}

}  // namespace

// A SIZE_MB that strtoul cannot read gives 0, so the target is 0, no mail is written and "mails=0"
// is printed.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "index" && argc == 3)
        return Index(argv[2], false);
    if (command == "index" && argc == 4 && std::string(argv[2]) == "--mapped")
        return Index(argv[3], true);
    if (command == "generate" && argc == 4)
        return Generate(argv[2], std::strtoul(argv[3], nullptr, 10));
    std::fprintf(stderr, "usage: mailbox-bench index [--mapped] FILE\n"
                         "       mailbox-bench generate FILE SIZE_MB\n");
    return 2;
}
