// save-bench: runs the real save jobs (no window) on one mailbox and reports the speed and the peak memory.
//   save-bench eml IN OUTDIR            every mail as a numbered ".eml" file below OUTDIR
//   save-bench pst IN OUTDIR [THREADS]  every mail into OUTDIR's "Resultant.pst" (THREADS import threads)
// The job logs every line to a list in memory, as the log window keeps them, and drives the progress messages.
// Prints MB/s of the mailbox (index included, as the save follows a scan that indexed it) and the peak resident
// memory.
#include "../store/peak_memory.h"
#include "app/run_state.h"
#include "jobs/job_messages.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "os/user_messages.h"
#include "save/eml_save.h"
#include "save/pst_save.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// Keeps every log line, like the log window's list.
class CLogKeeper : public vt::CMessageTarget {
public:
    std::wstring logLine;
    std::vector<std::wstring> lines;
    std::vector<std::wstring> messages;
    vt::LRESULT OnMessage(unsigned msg, vt::WPARAM, vt::LPARAM lParam) override
    {
        if (msg == vt::WM_APPEND_LOG)
            lines.push_back(lParam ? *reinterpret_cast<const std::wstring*>(lParam) : logLine);
        else if (msg == vt::WM_SHOW_JOB_MESSAGE && lParam)
            messages.push_back(*reinterpret_cast<const std::wstring*>(lParam));
        return 1;
    }
};

/// The one-mailbox tree: a file item and its folder item, both checked.
class COneMailboxTree : public vt::CCheckedTreeSource {
public:
    explicit COneMailboxTree(std::wstring path) : m_path(std::move(path)) {}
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

int main(int argc, char** argv)
{
    if (argc < 4 || (std::string(argv[1]) != "eml" && std::string(argv[1]) != "pst")) {
        std::fprintf(stderr, "usage: save-bench eml IN OUTDIR\n       save-bench pst IN OUTDIR [THREADS]\n");
        return 1;
    }
    const bool pst = std::string(argv[1]) == "pst";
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
    std::vector<vt::MboxFileEntry> entries(1);
    entries[0].pMboxFile = std::make_unique<vt::CMboxFile>();
    entries[0].strPath = in;
    vt::ProcessBusyFlag().Set(1);
    if (!entries[0].pMboxFile->OpenMailbox(in) || !entries[0].pMboxFile->BuildMboxIndex()) {
        std::fprintf(stderr, "cannot read the mailbox\n");
        return 1;
    }
    const auto indexed = Clock::now();

    CLogKeeper log;
    COneMailboxTree tree(in);
    vt::CMboxFile* current = nullptr;
    unsigned char isImm = 0, hasAttachments = 0;
    vt::SaveJobContext ctx;
    ctx.runState = &runState;
    ctx.target = &log;
    ctx.logLine = &log.logLine;
    ctx.tree = &tree;
    ctx.entries = &entries;
    ctx.currentMboxFile = &current;
    ctx.currentIsImm = &isImm;
    ctx.currentHasAttachmentsFolder = &hasAttachments;
    ctx.importThreads = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : vt::DefaultImportThreads();

    vt::SaveTally tally;
    if (pst) {
        const std::wstring settings = out + L"save-bench-settings.ini";
        vt::CRdoSession::SetFactory([settings] { return std::make_unique<vt::rdo::RDOSession>(settings); });
        auto session = std::make_unique<vt::CRdoSession>();
        session->CreateDispatch();
        vt::PstSaveOptions options;
        options.destination = out;
        options.saveType = vt::SAVE_SINGLE_PST;
        tally = vt::SaveThreadProc(ctx, options, std::move(session));
    } else {
        tally = vt::SaveEmlThreadProc(ctx, vt::EmlSaveOptions{out, false});
    }
    const auto end = Clock::now();
    runState.CleanupTempWorkFolder();

    const double seconds = std::chrono::duration<double>(end - start).count();
    const double indexSeconds = std::chrono::duration<double>(indexed - start).count();
    const double mb = static_cast<double>(entries[0].pMboxFile->GetLength()) / (1024.0 * 1024.0);
    std::printf("%s save: %lld mails saved, %lld not saved, %zu log lines\n", pst ? "PST" : "EML",
                static_cast<long long>(tally.saved), static_cast<long long>(tally.failed), log.lines.size());
    std::printf("mbox: %.1f MB, total %.2f s (index %.2f s), %.1f MB/s\n", mb, seconds, indexSeconds, mb / seconds);
    if (pst)
        std::printf("import threads: %u\n", ctx.importThreads);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(PeakResidentBytes()) / (1024.0 * 1024.0));
    return tally.failed == 0 ? 0 : 2;
}
