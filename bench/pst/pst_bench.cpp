// pst-bench: times the PST writer on generated messages.
//   pst-bench big OUT.pst SIZE_GB     messages with 1 MiB attachments (and small ones) until the store has SIZE_GB
//   pst-bench many OUT.pst COUNT      COUNT small messages in one folder
// Prints MB/s of store written and the peak resident memory.
#include "pst/pst_file.h"

#include "os/text_convert.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vt::pst;

namespace {

// Builds one message with fixed string properties, a time that grows by a fixed step per index,
// and one recipient. When `attachment` is given, it adds a single attachment holding a copy of
// that blob.
MessageData Make(std::uint64_t i, const std::string* attachment)
{
    MessageData m;
    const std::string subject = "Benchmark message " + std::to_string(i);
    m.props.SetString(0x0037, std::u16string(subject.begin(), subject.end()));
    m.props.SetString(0x1000, u"A short body for the benchmark.\r\nSecond line.\r\n");
    m.props.SetString(0x0C1A, u"Sender");
    m.props.SetString(0x0C1F, u"sender@example.com");
    m.props.SetString(0x0E04, u"Receiver");
    m.props.SetTime(0x0039, 133000000000000000LL + static_cast<std::int64_t>(i) * 10000000LL);
    RecipientData r;
    r.props.SetInt32(0x0C15, 1);
    r.props.SetString(0x3001, u"Receiver");
    r.props.SetString(0x3003, u"receiver@example.com");
    r.props.SetString(0x3002, u"SMTP");
    m.recipients.push_back(std::move(r));
    if (attachment) {
        AttachmentData a;
        a.props.SetString(0x3707, u"data.bin");
        a.data = *attachment;
        m.attachments.push_back(std::move(a));
    }
    return m;
}

// Peak resident size from getrusage; Windows builds report 0.
long PeakRssKiB()
{
#if defined(_WIN32)
    return 0;  // measured on the POSIX builds
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
#endif
}

}  // namespace

// Both modes time from Create through Close and print the size of the closed file. SIZE_GB is read
// with atof, so "0.5" sets a target of 536870912 bytes.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pst-bench big OUT.pst SIZE_GB | many OUT.pst COUNT\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::wstring out = vt::FromUtf8(argv[2]);
    const double arg = std::atof(argv[3]);
    std::string err;
    const auto start = std::chrono::steady_clock::now();
    auto pst = PstFile::Create(out, u"Benchmark", err);
    if (!pst) {
        std::fprintf(stderr, "cannot create: %s\n", err.c_str());
        return 1;
    }
    std::uint64_t written = 0, count = 0;
    const NodeId folder = pst->CreateFolder(pst->TopOfPersonalFolders(), u"Bench");
    if (mode == "big") {
        const std::uint64_t target = static_cast<std::uint64_t>(arg * 1024 * 1024 * 1024);
        // A 1 MiB pseudo-random blob is made once and reused for every attachment.
        std::string blob(1 << 20, '\0');
        std::uint32_t x = 12345;
        for (auto& c : blob) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        while (written < target) {
            // Flips the byte at count % 1 MiB before each message, so consecutive attachments
            // differ.
            blob[count % blob.size()] ^= 0x5A;  // every attachment differs
            // Every fourth message (count % 4 == 3) carries no attachment.
            const bool withAttachment = count % 4 != 3;
            if (!pst->AddMessage(folder, Make(count, withAttachment ? &blob : nullptr))) {
                std::fprintf(stderr, "add failed: %s\n", pst->LastError().c_str());
                return 1;
            }
            // `written` only estimates payload (1 MiB per attachment, 200 per small message) to
            // end the loop; the printed rate uses the real file size.
            written += withAttachment ? blob.size() : 200;
            ++count;
        }
    } else if (mode == "many") {
        // COUNT also goes through atof, so a fractional count is cut down by the comparison, e.g.
        // 2.5 adds messages 0, 1 and 2.
        for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(arg); ++i) {
            if (!pst->AddMessage(folder, Make(i, nullptr))) {
                std::fprintf(stderr, "add failed: %s\n", pst->LastError().c_str());
                return 1;
            }
            ++count;
        }
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    // Close must succeed before the file is measured; a failure returns 1 without printing
    // timings.
    if (!pst->Close()) {
        std::fprintf(stderr, "close failed: %s\n", pst->LastError().c_str());
        return 1;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double size = static_cast<double>(std::filesystem::file_size(vt::ToFsPath(out)));
    std::printf("%llu messages, %.1f MB store in %.2f s: %.1f MB/s, %.0f messages/s, peak memory %.1f MiB\n",
                static_cast<unsigned long long>(count), size / 1e6, secs, size / 1e6 / secs, count / secs,
                PeakRssKiB() / 1024.0);
    return 0;
}
