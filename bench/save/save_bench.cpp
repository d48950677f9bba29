// save-bench: runs the real save jobs (no window) on one mailbox and reports the speed and the peak memory.
//   save-bench eml IN OUTDIR            every mail as a numbered ".eml" file below OUTDIR
//   save-bench pst IN OUTDIR [THREADS]  every mail into OUTDIR's "Resultant.pst" (THREADS import threads)
//   save-bench msg|rtf|html IN OUTDIR [THREADS]
//                                       every mail as a numbered ".msg", ".rtf" or ".html" file through the
//                                       staging store (with the attachment folder for RTF and HTML)
// The job logs every line to a list in memory, as the log window keeps them, and drives the progress messages.
// Prints MB/s of the mailbox (index included, as the save follows a scan that indexed it) and the peak resident
// memory; for the item exports also the largest size the staging store's file had when a mail was saved.
#include "../store/indexed_mailbox.h"
#include "../store/peak_memory.h"
#include "jobs/run_state.h"
#include "jobs/job_messages.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/user_messages.h"
#include "save/eml_save.h"
#include "save/item_export_save.h"
#include "save/pst_save.h"
#include "save/save_texts.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

/// Keeps every log line, like the log window's list.
class CLogKeeper : public vt::CMessageTarget {
public:
    std::vector<std::wstring> lines;
    std::vector<std::wstring> messages;
    std::function<void(const std::wstring&)> onLine;  ///< runs after each line is kept
    vt::LRESULT OnMessage(unsigned msg, vt::WPARAM, vt::LPARAM lParam) override
    {
        if (msg == vt::WM_APPEND_LOG) {
            lines.push_back(lParam ? *reinterpret_cast<const std::wstring*>(lParam) : std::wstring());
            if (onLine)
                onLine(lines.back());
        }
        else if (msg == vt::WM_SHOW_JOB_MESSAGE && lParam)
            messages.push_back(*reinterpret_cast<const std::wstring*>(lParam));
        return 1;
    }
};

/// The one-mailbox tree: a file item and its folder item, both checked.
class COneMailboxTree : public vt::IFolderTreePort {
public:
    explicit COneMailboxTree(std::wstring path) : m_path(std::move(path)) {}
    // The save only reads the tree.
    Item InsertItem(const std::wstring&, int, Item) override { return 0; }
    void SetItemData(Item, vt::LPARAM) override {}
    void SetItemChecked(Item, bool) override {}
    void ExpandItem(Item) override {}
    void RemoveAllItems() override {}
    int GetCount() override { return 2; }
    Item FirstCheckedItem() override { return 1; }
    Item NextCheckedItem(Item item) override { return item < 2 ? item + 1 : 0; }
    Item GetParentItem(Item item) override { return item == 2 ? 1 : 0; }
    std::wstring GetItemText(Item item) override { return item == 1 ? m_path : L"folder"; }
    std::intptr_t GetItemData(Item) override { return 1; }

private:
    std::wstring m_path;
};

}  // namespace

/// The save type of a mode, 0 for "eml".
int SaveTypeOf(const std::string& mode)
{
    if (mode == "pst")
        return vt::SAVE_SINGLE_PST;
    if (mode == "msg")
        return vt::SAVE_MSG;
    if (mode == "rtf")
        return vt::SAVE_RTF;
    if (mode == "html")
        return vt::SAVE_HTML;
    return 0;
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 4 || (mode != "eml" && SaveTypeOf(mode) == 0)) {
        std::fprintf(stderr, "usage: save-bench eml IN OUTDIR\n       save-bench pst IN OUTDIR [THREADS]\n"
                             "       save-bench msg|rtf|html IN OUTDIR [THREADS]\n");
        return 1;
    }
    const int saveType = SaveTypeOf(mode);
    const bool pst = saveType == vt::SAVE_SINGLE_PST;
    const bool itemExport = saveType != 0 && !pst;
    const std::wstring in = vt::FromUtf8(argv[2]);
    const std::wstring out = vt::WithTrailingSeparator(vt::FromUtf8(argv[3]));
    if (!vt::CreateFolderTree(out)) {
        std::fprintf(stderr, "cannot make %s\n", argv[3]);
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();

    vt::CRunState runState;
    runState.m_strTempBaseFolder = out;
    std::vector<vt::MboxFileEntry> entries = IndexedMailbox(in);
    if (entries.empty())
        return 1;
    const auto indexed = Clock::now();

    CLogKeeper log;
    COneMailboxTree tree(in);
    vt::MailboxModel model{std::move(entries), 1};
    vt::SaveJobContext ctx;
    ctx.runState = &runState;
    ctx.frame = &log;
    ctx.tree = &tree;
    ctx.model = &model;
    ctx.importThreads = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : vt::DefaultImportThreads();

    // The staging store's file, looked at whenever a mail has been saved.
    const std::filesystem::path staging = vt::ToFsPath(runState.GetTempWorkFolder() + vt::kStagingStoreName);
    std::uintmax_t stagingLargest = 0;
    if (itemExport)
        log.onLine = [&](const std::wstring& line) {
            if (line.rfind(vt::kLogSaving, 0) != 0)
                return;
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(staging, ec);
            if (!ec && size > stagingLargest)
                stagingLargest = size;
        };

    vt::SaveTally tally;
    if (saveType != 0) {
        const std::wstring settings = out + L"save-bench-settings.ini";
        vt::CRdoSession::SetFactory([settings] { return std::make_unique<vt::rdo::RDOSession>(settings); });
        auto session = std::make_unique<vt::CRdoSession>();
        session->CreateDispatch();
        vt::PstSaveOptions options;
        options.destination = out;
        options.saveType = saveType;
        tally = vt::SaveThreadProc(ctx, options, std::move(session));
    } else {
        tally = vt::SaveEmlThreadProc(ctx, vt::EmlSaveOptions{out, false});
    }
    const auto end = Clock::now();
    runState.CleanupTempWorkFolder();

    const double seconds = std::chrono::duration<double>(end - start).count();
    const double indexSeconds = std::chrono::duration<double>(indexed - start).count();
    const double mb = static_cast<double>(model.entries[0].pMboxFile->GetLength()) / (1024.0 * 1024.0);
    std::string kind = mode;
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::printf("%s save: %lld mails saved, %lld not saved, %zu log lines\n", kind.c_str(),
                static_cast<long long>(tally.saved), static_cast<long long>(tally.failed), log.lines.size());
    std::printf("mbox: %.1f MB, total %.2f s (index %.2f s), %.1f MB/s\n", mb, seconds, indexSeconds, mb / seconds);
    if (saveType != 0)
        std::printf("import threads: %u\n", ctx.importThreads);
    if (itemExport)
        std::printf("staging store: largest %.1f MiB\n", static_cast<double>(stagingLargest) / (1024.0 * 1024.0));
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));
    return tally.failed == 0 ? 0 : 2;
}
