// The scan job against a recording tree and message target: items, entries, log lines, Stop and the end.
#include "job_test_util.h"
#include "recording_ports.h"

#include "jobs/job_texts.h"
#include "jobs/scan_job.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace vt {
namespace {

using test::CJobDir;
using test::CRecordingTarget;
using test::CRecordingTree;

/// An mbox file of `mails` mails.
std::string Mbox(int mails, std::size_t bodyBytes = 10)
{
    // Mails are separated by an empty line. Each has a From line, a "mail N" subject numbered from
    // 1, and a body of `bodyBytes` 'b' characters.
    std::string out;
    for (int i = 0; i < mails; ++i) {
        if (i > 0)
            out += "\n";
        out += "From sender@x.example Tue Mar  5 08:07:03 2013\nSubject: mail " + std::to_string(i + 1) +
               "\n\n" + std::string(bodyBytes, 'b') + "\n";
    }
    return out;
}

class ScanJob : public ::testing::Test {
protected:
    void SetUp() override { ProcessBusyFlag().Set(1); }
    void TearDown() override { ProcessBusyFlag().Set(0); }

    // `paths` is taken by value and passed on as an lvalue, so the check below sees what
    // RunScanJob left in it: it must have emptied the list.
    void Run(std::vector<std::wstring> paths)
    {
        RunScanJob(test::MakeJobContext(&target, model, &tree), paths);
        EXPECT_TRUE(paths.empty());
    }

    MailboxModel model;
    // Declared after `model`, so it binds to an already built model.
    std::vector<MboxFileEntry>& entries = model.entries;
    CJobDir dir;
    CRecordingTarget target;
    CRecordingTree tree;
};

TEST_F(ScanJob, ThreeFilesTheSecondUnopenable)
{
    const std::wstring first = dir.Write(L"inbox.mbox", Mbox(1234));
    const std::wstring second = dir / L"missing.mbox";
    const std::wstring third = dir.Write(L"sent.mbox", Mbox(3));
    Run({first, second, third});

    // Each file gets a top-level item with image 1, data equal to its 1-based file number, and its
    // full path as text. A file that opens also gets a child item with image 0, named with its
    // file name and mail count. Only items that have a child are expanded.
    const auto nodes = tree.Nodes();
    ASSERT_EQ(nodes.size(), 5u);
    struct Expected {
        std::wstring text;
        int image;
        IFolderTreePort::Item parent;
        LPARAM data;
        bool expanded;
    };
    // The items are numbered 1 to 5 in insertion order. The child of the first file therefore has
    // parent 1, and the child of the third has parent 4.
    const Expected expected[] = {
        {first, 1, 0, 1, true},   {L"inbox.mbox(1234)", 0, 1, 1, false}, {second, 1, 0, 2, false},
        {third, 1, 0, 3, true},   {L"sent.mbox(3)", 0, 4, 3, false},
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].text, expected[i].text);
        EXPECT_EQ(nodes[i].image, expected[i].image);
        EXPECT_EQ(nodes[i].parent, expected[i].parent);
        EXPECT_EQ(nodes[i].data, expected[i].data);
        EXPECT_TRUE(nodes[i].checked);
        EXPECT_EQ(nodes[i].expanded, expected[i].expanded);
    }
    ASSERT_EQ(entries.size(), 3u);
    // The scanned mailboxes wait closed for their use (no file stays open); the unopenable one stays unopened.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(entries[i].pMboxFile->IsOpen());
        // i == 1 is the missing file, which is neither closed until used nor opened on use.
        EXPECT_EQ(entries[i].pMboxFile->IsClosedUntilUsed(), i != 1);
        EXPECT_EQ(entries[i].pMboxFile->OpenForUse(), i != 1);
    }
    EXPECT_EQ(entries[1].strPath, second);
    EXPECT_EQ(model.fileCount, 3);

    const std::vector<std::wstring> log = {
        L"Processing File: " + first, L"Total number of emails found: (1234)",
        second + L" cannot be opened: No such file or directory", L"Processing File: " + third, L"Total number of emails found: (3)", kMsgScanCompleted};
    EXPECT_EQ(target.Texts(WM_APPEND_LOG), log);
    // Exactly one job message is shown, and progress is only ever shown with 0, which hides it.
    EXPECT_EQ(target.Texts(WM_SHOW_JOB_MESSAGE).size(), 1u);
    EXPECT_EQ(target.Params(WM_SHOW_PROGRESS), std::vector<WPARAM>{0});
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
}

// Only the exact lowercase ".imm" suffix marks a file as imm. The folder flag needs both that
// suffix and an "Attachments" folder beside the file: BOX.IMM has the folder but still gets 0.
TEST_F(ScanJob, ImmFlagsFollowTheExactSuffixAndTheAttachmentsFolder)
{
    const std::string imm = "MIME-Version: 1.0\r\nSubject: a\r\n\r\nx\r\n";
    struct Case {
        std::wstring name;
        bool withFolder;
        unsigned char isImm;
        unsigned char hasFolder;
    };
    const Case cases[] = {
        {L"a/box.imm", true, 1, 1},
        {L"b/box.imm", false, 1, 0},
        {L"c/BOX.IMM", true, 0, 0},
        {L"d/box.Imm", false, 0, 0},
    };
    std::vector<std::wstring> paths;
    for (const Case& c : cases) {
        paths.push_back(dir.Write(c.name, imm));
        if (c.withFolder)
            dir.Write(c.name.substr(0, 2) + L"Attachments/keep", "");
    }
    Run(paths);
    ASSERT_EQ(entries.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].bIsImm, cases[i].isImm);
        EXPECT_EQ(entries[i].bHasAttachmentsFolder, cases[i].hasFolder);
    }
    EXPECT_EQ(entries[0].pMboxFile->m_attachmentsFolder, dir.Path() + L"a/Attachments/");
}

TEST_F(ScanJob, StopDuringTheFirstOfThreeFiles)
{
    const std::wstring first = dir.Write(L"big.mbox", Mbox(20000, 200));
    const std::wstring second = dir.Write(L"two.mbox", Mbox(5));
    const std::wstring third = dir.Write(L"three.mbox", Mbox(5));
    // Once progress reaches 100, the busy flag is cleared, which stops the scan during the first
    // file.
    target.OnEach([](const CRecordingTarget::Message& m) {
        if (m.msg == WM_SET_PROGRESS_POS && m.wParam >= 100)
            ProcessBusyFlag().Set(0);
    });
    Run({first, second, third});

    const auto nodes = tree.Nodes();
    // All three files still get a file item and a folder item, but the stopped file and the two
    // after it record only what was found.
    ASSERT_EQ(nodes.size(), 6u);
    const std::size_t firstCount = MailCount(*entries[0].pMboxFile);
    EXPECT_GT(firstCount, 1u);
    EXPECT_LT(firstCount, 20000u);
    EXPECT_EQ(nodes[1].text, L"big.mbox(" + std::to_wstring(firstCount) + L")");
    EXPECT_EQ(nodes[3].text, L"two.mbox(0)");
    EXPECT_EQ(nodes[5].text, L"three.mbox(0)");
    // The last mail found runs to the end of the file.
    EXPECT_EQ(entries[0].pMboxFile->m_offsets.back(), Mbox(20000, 200).size());
    EXPECT_EQ(target.Texts(WM_APPEND_LOG).back(), kMsgScanCompleted);
}

TEST_F(ScanJob, AnErrorEndsTheScanWithTheMailboxNamedAndNoHalfIndex)
{
    // The index of the first of three files fails (through its progress report), once as an allocation failure.
    struct Case {
        bool noMemory;
        const wchar_t* reason;
    };
    // Each case starts from the fresh state left by the previous one's cleanup.
    for (const Case c : {Case{false, L"the disk went away"}, Case{true, L"not enough memory"}}) {
        SCOPED_TRACE(c.noMemory);
        const std::wstring first = dir.Write(L"big.mbox", Mbox(20000, 200));
        const std::wstring second = dir.Write(L"two.mbox", Mbox(5));
        bool thrown = false;
        target.OnEach([&](const CRecordingTarget::Message& m) {
            // std::exchange returns the old value and sets `thrown`, so only the first progress
            // message throws.
            if (m.msg != WM_SET_PROGRESS_POS || std::exchange(thrown, true))
                return;
            if (c.noMemory)
                throw std::bad_alloc();
            throw std::runtime_error("the disk went away");
        });
        Run({first, second});
        // Clears the hook so the rescan below runs undisturbed.
        target.OnEach(nullptr);

        // The file in hand keeps its item and entry, with neither a folder item nor a part of an index.
        const auto nodes = tree.Nodes();
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].text, first);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(MailCount(*entries[0].pMboxFile), 0u);
        const std::wstring line = L"The scan of " + first + L" ended: the scan ended on an unexpected error: " + c.reason;
        EXPECT_EQ(target.Texts(WM_APPEND_LOG).back(), line);
        EXPECT_EQ(target.Texts(WM_SHOW_JOB_MESSAGE).back(), line);
        EXPECT_EQ(target.Params(WM_SHOW_PROGRESS).back(), 0u);
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);

        // The next scan starts afresh and works.
        tree.RemoveAllItems();
        model.ReleaseAll();
        model.fileCount = 0;
        ProcessBusyFlag().Set(1);
        Run({second});
        ASSERT_EQ(tree.Nodes().size(), 2u);
        EXPECT_EQ(tree.Nodes()[1].text, L"two.mbox(5)");
        tree.RemoveAllItems();
        model.ReleaseAll();
        model.fileCount = 0;
        // Sets busy again for the next case, because TearDown only clears it.
        ProcessBusyFlag().Set(1);
    }
}

// With no files, the scan logs and shows only its completion text.
TEST_F(ScanJob, EmptyListEndsAtOnce)
{
    Run({});
    EXPECT_TRUE(tree.Nodes().empty());
    EXPECT_EQ(target.Texts(WM_APPEND_LOG), std::vector<std::wstring>{kMsgScanCompleted});
    EXPECT_EQ(target.Texts(WM_SHOW_JOB_MESSAGE), std::vector<std::wstring>{kMsgScanCompleted});
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
}

}  // namespace
}  // namespace vt
