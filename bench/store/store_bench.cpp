// store-bench: converts an mbox file into a PST the way the save engine does it, and reports the speed.
//   store-bench mbox-to-pst IN OUT.pst [THREADS] [--shrink-after N] [--no-checkpoints]
//   store-bench import-only IN [DIGESTS]
//   store-bench generate SHAPE OUT [MB]
//   store-bench read-pst STORE.pst
// mbox-to-pst: every mail of IN goes through a temporary RFC 822 file into one folder named after IN, below
// "Top of Personal Folders": cut by the mailbox reader's index, imported, committed. THREADS worker threads
// (default: one per core but two, at most six; 0: all on one thread) cut, write, import and lay out
// (PrepareCommit) ahead of the committing thread, which commits in mailbox order. Prints MB/s of the mbox and
// the peak resident memory. --shrink-after N cuts IN to half its size once mail N is cut (a mailbox that shrinks
// under a run: the mails past the cut must be counted as failed, not saved blank). Exits 2 when a mail was not
// saved or the store could not be closed. --no-checkpoints runs the store without its interval commits, as it
// was before them, for comparison.
// import-only: the same temporary files and imports into items that are never committed; prints the time of
// each phase per mail. With DIGESTS, writes one line per mail ("number digest") of what its item holds, so
// that two builds can be compared for the same results.
// generate: writes an mbox of one of the mail shapes whose memory is watched: "parts" (one mail of 100,000 MIME
// parts, 3.5 MB), "line" (one mail of a single 200 MB line), "attachments" (20 mails, each with a 201 MiB
// attachment). MB sets the size of the line or of each attachment (in MiB) instead.
// read-pst: reads every message of a store back (as the MSG, RTF and HTML saves read their staging store) and
// prints MB/s of the values read and the peak resident memory.
#include "mailbox/mbox_file.h"
#include "message_digest.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/ordered_prefetch.h"
#include "os/item_disposer.h"
#include "os/text_convert.h"
#include "peak_memory.h"
#include "pst/pst_file.h"
#include "rdo/rdo_session.h"
#include "save/mail_file_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <limits>
#include <thread>
#include <variant>
#include <vector>

namespace {

/// Opens and indexes the mailbox. It is read through the file rather than a mapping: a mapping's pages would
/// count as this process's memory, hiding what the conversion itself holds.
bool OpenIndexed(vt::CMboxFile& mbox, const std::wstring& in)
{
    mbox.m_bAllowMapping = false;
    if (!mbox.OpenMailbox(in) || !mbox.BuildMboxIndex()) {
        std::fprintf(stderr, "cannot read the mailbox\n");
        return false;
    }
    return true;
}

/// A temporary folder for the run, removed with everything in it at the end.
struct RunFolder {
    std::wstring root = vt::MakeTempFileName(vt::SystemTempFolder(), L"") + L"_store_bench";
    std::wstring path;  ///< with a trailing separator; empty when the folder could not be made
    RunFolder()
    {
        if (vt::CreateFolderTree(root))
            path = vt::WithTrailingSeparator(root);
        else
            std::fprintf(stderr, "cannot make a temporary folder\n");
    }
    ~RunFolder()
    {
        if (!path.empty()) {
            vt::DeleteFolderContents(path);
            vt::RemoveFolder(root);
        }
    }
};

/// Writes mail `n` (from 1) of the index into `eml` through the PST save's own routine (the cut with its checks,
/// the content-type repair); the bytes of the mail's range, or -1 when the mailbox no longer holds the mail
/// where its index says (it changed since it was indexed) or the file cannot be written.
std::int64_t CutMailToFile(const vt::CMboxFile& mbox, std::size_t n, const std::wstring& eml,
                           vt::MailFileResult& written)
{
    written = vt::WriteMailToFile(vt::MailSource{&mbox, false, false}, n - 1, eml);
    if (!written.written) {
        std::fprintf(stderr, "mail %zu: %s; not saved\n", n, written.reason.c_str());
        return -1;
    }
    return static_cast<std::int64_t>(mbox.m_offsets[n] - mbox.m_offsets[n - 1]);
}

/// The import of the mail file just written, as the save engines make it (from the bytes the writer holds).
int ImportWritten(vt::rdo::MailItemObject& item, const std::wstring& eml, const vt::MailFileResult& written)
{
    return written.holdsBytes ? item.ImportFromFile(eml, vt::rdo::kImportRfc822, written.bytes)
                              : item.ImportFromFile(eml, vt::rdo::kImportRfc822);
}

/// For the test of a mailbox that shrinks during a run: once mail `after` is cut, the mailbox is cut to half its
/// size (0: never).
struct ShrinkHook {
    std::size_t after = 0;
    std::string path;
    std::atomic<bool> done{false};
    void AfterCut(std::size_t n)
    {
        if (after == 0 || n < after || done.exchange(true))
            return;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec)
            std::filesystem::resize_file(path, size / 2, ec);
        std::fprintf(stderr, "after mail %zu the mailbox was cut to %ju bytes%s\n", n,
                     static_cast<std::uintmax_t>(size / 2), ec ? " (failed)" : "");
    }
};

int MboxToPst(const std::wstring& in, const std::wstring& out, unsigned threads, ShrinkHook& shrink,
              bool checkpoints)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    vt::ProcessBusyFlag().Set(1);

    vt::CMboxFile mbox;
    if (!OpenIndexed(mbox, in))
        return 1;
    const std::size_t count = vt::MailCount(mbox);
    const auto indexed = Clock::now();

    RunFolder run;
    if (run.path.empty())
        return 1;
    const std::wstring& tempFolder = run.path;

    vt::rdo::RDOSession session(tempFolder + L"settings.ini");
    if (!checkpoints) {
        // The store as it was before it committed at checkpoints: only the close writes its maps and header.
        vt::pst::StoreLimits limits;
        limits.checkpointBytes = std::numeric_limits<std::uint64_t>::max();
        limits.checkpointSeconds = std::numeric_limits<std::uint32_t>::max();
        session.SetStoreLimits(limits);
    }
    vt::rdo::PstStoreObject store = session.OpenPstFile(out, 1, L"Personal Folders");
    if (store.IsNull()) {
        std::fprintf(stderr, "cannot open the store: %s\n", session.GetLastErrorText().c_str());
        return 1;
    }
    vt::rdo::FolderObject top = store.GetTopFolder();
    const std::wstring name = vt::FileNameOf(in);
    vt::rdo::SubfolderCollection subs = top.GetSubfolders();
    if (subs.GetEntry(name).IsNull())
        subs.CreateSubfolder(name);
    vt::rdo::FolderObject target = session.FolderAtPath(top.GetPathText() + L"\\" + name);
    if (target.IsNull()) {
        std::fprintf(stderr, "cannot open the store: %s\n", session.GetLastErrorText().c_str());
        return 1;
    }
    vt::rdo::ItemCollection items = target.GetItemCollection();

    // Cutting, temporary files and imports run ahead on worker threads; commits stay on this thread, in order.
    struct Prepared {
        vt::rdo::MailItemObject item;
        bool ok = false;
        double writeSeconds = 0, importSeconds = 0, prepareSeconds = 0;
    };
    std::atomic<unsigned> nextWorker{0};
    auto prepare = [&](std::size_t index) {
        Prepared p;
        const std::size_t n = index + 1;
        const auto t0 = Clock::now();
        // Each worker has a folder of its own: files made and deleted by several threads in one folder wait
        // for each other in the kernel.
        thread_local const std::wstring own = [&] {
            const std::wstring folder = tempFolder + L"w" + std::to_wstring(nextWorker++);
            return vt::CreateFolderTree(folder) ? vt::WithTrailingSeparator(folder) : tempFolder;
        }();
        const std::wstring eml = own + std::to_wstring(n) + L".eml";
        vt::MailFileResult written;
        const bool cut = CutMailToFile(mbox, n, eml, written) >= 0;
        shrink.AfterCut(n);
        if (!cut)
            return p;
        const auto t1 = Clock::now();
        p.item = items.CreateItem();
        p.ok = ImportWritten(p.item, eml, written) != 0;
        p.item.SetAfterImportFlag1(true);
        p.item.SetAfterImportFlag2(true);
        const auto t2 = Clock::now();
        vt::DeleteFileAt(eml);
        const auto t3 = Clock::now();
        if (p.ok)
            p.item.PrepareCommit();
        p.writeSeconds = std::chrono::duration<double>(t1 - t0 + (t3 - t2)).count();
        p.importSeconds = std::chrono::duration<double>(t2 - t1).count();
        p.prepareSeconds = std::chrono::duration<double>(Clock::now() - t3).count();
        return p;
    };
    auto weight = [&](std::size_t index) {
        return static_cast<std::size_t>(mbox.m_offsets[index + 1] - mbox.m_offsets[index]);
    };
    std::size_t failed = 0;
    double writeSeconds = 0, importSeconds = 0, prepareSeconds = 0, commitSeconds = 0, waitSeconds = 0;
    {
        // At most 32 MiB of mail ahead: a prepared item holds its mail about twice over (the parsed message, and
        // its blocks as they will go to disk); one too big to be laid out ahead holds it once, as parsed.
        vt::CItemDisposer<Prepared> disposer(threads > 0);  // as the save engine releases committed items
        vt::COrderedPrefetch<Prepared> ahead(count, threads, 32 * threads + 32, 32u << 20, weight, prepare);
        Prepared p;
        std::size_t taken = 0;
        for (;;) {
            const auto w0 = Clock::now();
            if (!ahead.Next(p))
                break;
            const auto t0 = Clock::now();
            waitSeconds += std::chrono::duration<double>(t0 - w0).count();
            if (!p.ok || !p.item.CommitItem())
                ++failed;
            commitSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
            writeSeconds += p.writeSeconds;
            importSeconds += p.importSeconds;
            prepareSeconds += p.prepareSeconds;
            disposer.Release(p, weight(taken++));
        }
    }
    const int committed = items.GetCount();
    const auto closing = Clock::now();
    const bool closed = session.CloseSession() != 0;
    if (!closed)
        std::fprintf(stderr, "the store was not closed properly: %s\n", session.GetLastErrorText().c_str());
    const double closeSeconds = std::chrono::duration<double>(Clock::now() - closing).count();
    const auto end = Clock::now();

    const double seconds = std::chrono::duration<double>(end - start).count();
    const double indexSeconds = std::chrono::duration<double>(indexed - start).count();
    const double mb = static_cast<double>(mbox.GetLength()) / (1024.0 * 1024.0);
    std::printf("mails: %zu (in the store: %d, failed: %zu)\n", count, committed, failed);
    std::printf("mbox: %.1f MB, total %.2f s (index %.2f s), %.1f MB/s\n", mb, seconds, indexSeconds, mb / seconds);
    std::printf("worker threads: %u%s\n", threads, threads ? " (the times of temporary files and imports add up theirs)" : "");
    std::printf("temporary files %.2f s, import %.2f s, laying out %.2f s, commit %.2f s, closing the store %.2f s\n",
                writeSeconds, importSeconds, prepareSeconds, commitSeconds, closeSeconds);
    std::printf("the committing thread waited %.2f s for imports\n", waitSeconds);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));
    return closed && failed == 0 && committed == static_cast<int>(count) ? 0 : 2;
}

int ImportOnly(const std::wstring& in, const char* digestPath)
{
    using Clock = std::chrono::steady_clock;
    vt::ProcessBusyFlag().Set(1);
    vt::CMboxFile mbox;
    if (!OpenIndexed(mbox, in))
        return 1;
    const std::size_t count = vt::MailCount(mbox);
    std::FILE* digests = digestPath ? std::fopen(digestPath, "w") : nullptr;
    if (digestPath && !digests) {
        std::fprintf(stderr, "cannot write %s\n", digestPath);
        return 1;
    }

    RunFolder run;
    if (run.path.empty())
        return 1;
    const std::wstring& tempFolder = run.path;
    // The items need a folder of a store; they are never committed to it.
    vt::rdo::RDOSession session(tempFolder + L"settings.ini");
    vt::rdo::PstStoreObject store = session.OpenPstFile(tempFolder + L"import-only.pst", 1, L"Personal Folders");
    vt::rdo::ItemCollection items = store.GetTopFolder().GetItemCollection();

    std::size_t failed = 0;
    std::uint64_t bytes = 0;
    double writeSeconds = 0, importSeconds = 0;
    for (std::size_t n = 1; n <= count; ++n) {
        const auto t0 = Clock::now();
        const std::wstring eml = tempFolder + std::to_wstring(n) + L".eml";
        vt::MailFileResult file;
        const std::int64_t written = CutMailToFile(mbox, n, eml, file);
        if (written < 0) {
            ++failed;
            continue;
        }
        const auto t1 = Clock::now();
        vt::rdo::MailItemObject item = items.CreateItem();
        const int imported = ImportWritten(item, eml, file);
        const auto t2 = Clock::now();
        vt::DeleteFileAt(eml);
        writeSeconds += std::chrono::duration<double>(t1 - t0 + (Clock::now() - t2)).count();
        importSeconds += std::chrono::duration<double>(t2 - t1).count();
        bytes += static_cast<std::uint64_t>(written);
        if (!imported) {
            ++failed;
            continue;
        }
        if (digests)
            std::fprintf(digests, "%zu %016" PRIx64 "\n", n, MessageDigest(*item.GetMessageData()));
    }
    if (digests)
        std::fclose(digests);
    session.CloseSession();

    const double perMail = count ? 1e6 / static_cast<double>(count) : 0;
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("mails: %zu (failed: %zu), %.1f MB of mail text\n", count, failed, mb);
    std::printf("temporary files %.3f s (%.1f us per mail), import %.3f s (%.1f us per mail, %.1f MB/s)\n",
                writeSeconds, writeSeconds * perMail, importSeconds, importSeconds * perMail,
                importSeconds > 0 ? mb / importSeconds : 0.0);
    return failed == 0 ? 0 : 2;
}

std::uint64_t ValuesOf(const vt::pst::MessageData& m)
{
    std::uint64_t n = 0;
    auto add = [&n](const vt::pst::PropertyBag& bag) {
        for (const auto& p : bag.All()) {
            if (const auto* s = std::get_if<std::string>(&p.value))
                n += s->size();
            else if (const auto* t = std::get_if<std::u16string>(&p.value))
                n += t->size() * 2;
        }
    };
    add(m.props);
    for (const auto& r : m.recipients) add(r.props);
    for (const auto& a : m.attachments) {
        add(a.props);
        n += a.DataSize();
        if (a.embedded)
            n += ValuesOf(*a.embedded);
    }
    return n;
}

int ReadPst(const std::wstring& path)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::string error;
    auto pst = vt::pst::PstFile::Open(path, error);
    if (!pst) {
        std::fprintf(stderr, "cannot open the store: %s\n", error.c_str());
        return 1;
    }
    std::size_t mails = 0, failed = 0;
    std::uint64_t bytes = 0;
    std::vector<vt::pst::NodeId> folders{pst->RootFolder()};
    while (!folders.empty()) {
        const vt::pst::NodeId folder = folders.back();
        folders.pop_back();
        for (const auto& sub : pst->GetSubfolders(folder)) folders.push_back(sub.nid);
        for (const vt::pst::NodeId id : pst->GetMessages(folder)) {
            vt::pst::MessageData m;
            if (!pst->ReadMessage(id, m)) {
                ++failed;
                continue;
            }
            ++mails;
            bytes += ValuesOf(m);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("mails: %zu (unreadable: %zu), values %.1f MB, %.2f s, %.1f MB/s\n", mails, failed, mb, seconds,
                seconds > 0 ? mb / seconds : 0.0);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));
    return failed == 0 ? 0 : 2;
}

int Generate(const std::string& shape, const char* path, std::size_t megabytes)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    auto put = [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); };
    auto head = [&](int n, const char* type) {
        put("From bench@example.com Mon Jan  1 00:00:00 2024\nFrom: bench@example.com\nTo: to@example.com\n"
            "Subject: shape " + std::to_string(n) + "\nDate: Mon, 01 Jan 2024 00:00:00 +0000\nMIME-Version: 1.0\n"
            "Content-Type: " + type + "\n\n");
    };
    if (shape == "parts") {
        head(1, "multipart/mixed; boundary=\"b\"");
        for (int i = 0; i < 100000; ++i)
            put("--b\nContent-Type: text/plain\n\npart " + std::to_string(i) + "\n");
        put("--b--\n\n");
    } else if (shape == "line") {
        head(1, "text/plain; charset=us-ascii");
        const std::string piece(1 << 20, 'x');
        for (std::size_t i = 0; i < (megabytes ? megabytes : 200); ++i)
            put(piece);
        put("\n\n");
    } else if (shape == "attachments") {
        // 201 MiB of bytes as base64: 76 characters a line.
        std::string lines;
        for (int i = 0; i < 4096; ++i)
            lines += std::string(76, static_cast<char>('A' + i % 26)) + "\n";
        const std::size_t perBlock = 4096 * 57;  // bytes the block of lines carries
        for (int n = 1; n <= 20; ++n) {
            head(n, "multipart/mixed; boundary=\"b\"");
            put("--b\nContent-Type: text/plain\n\nsee attached\n--b\nContent-Type: application/octet-stream; "
                "name=\"big.bin\"\nContent-Disposition: attachment; filename=\"big.bin\"\n"
                "Content-Transfer-Encoding: base64\n\n");
            for (std::size_t bytes = 0; bytes < ((megabytes ? megabytes : 201) << 20); bytes += perBlock)
                put(lines);
            put("--b--\n\n");
        }
    } else {
        std::fclose(out);
        std::fprintf(stderr, "unknown shape %s (parts, line, attachments)\n", shape.c_str());
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    ShrinkHook shrink;
    bool checkpoints = true;
    if (argc >= 5 && std::string(argv[argc - 1]) == "--no-checkpoints") {
        checkpoints = false;
        --argc;
    }
    if (argc >= 6 && std::string(argv[argc - 2]) == "--shrink-after") {
        shrink.after = static_cast<std::size_t>(std::strtoul(argv[argc - 1], nullptr, 10));
        shrink.path = argc >= 3 ? argv[2] : "";
        argc -= 2;
    }
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "generate")
        return Generate(argv[2], argv[3], argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0);
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "mbox-to-pst") {
        // By default the committing thread keeps a core and another is left for the system's own work on the
        // files; up to six threads import. Beyond that, creating and deleting the temporary files contends in
        // the kernel and the run gets slower, not faster.
        const unsigned cores = std::max(3u, std::thread::hardware_concurrency());
        const unsigned threads =
            argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : std::min(cores - 2, 6u);
        return MboxToPst(vt::FromUtf8(argv[2]), vt::FromUtf8(argv[3]), threads, shrink, checkpoints);
    }
    if (argc == 3 && std::string(argv[1]) == "read-pst")
        return ReadPst(vt::FromUtf8(argv[2]));
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "import-only")
        return ImportOnly(vt::FromUtf8(argv[2]), argc == 4 ? argv[3] : nullptr);
    std::fprintf(stderr, "usage: store-bench mbox-to-pst IN OUT.pst [THREADS] [--shrink-after N] [--no-checkpoints]\n"
                         "       store-bench import-only IN [DIGESTS]\n"
                         "       store-bench generate parts|line|attachments OUT [MB]\n"
                         "       store-bench read-pst STORE.pst\n");
    return 1;
}
