// The store under faults: a full file system, a run killed at and after a checkpoint, and damaged stores.
#include "pst_test_util.h"

#include "pst/pst_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

// Builds a mail with one fixed recipient; a zero attachmentBytes leaves it without an attachment,
// any other value adds one attachment of that many 'a' bytes.
MailSpec Mail(const std::string& subject, std::size_t attachmentBytes = 0)
{
    MailSpec m;
    m.subject = subject;
    m.body = "body of " + subject;
    m.to = {{"Bob", "bob@example.com"}};
    if (attachmentBytes)
        m.attachments = {{"data.bin", std::string(attachmentBytes, 'a')}};
    return m;
}

// Replaces the whole file with bytes; truncating first means a shorter copy leaves no tail of an
// earlier, longer one.
void WriteAll(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- damaged stores: every flipped byte is refused at reopen, or the store stays sound ----

TEST(PstDamagedStore, AFlippedByteIsRefusedUntouchedOrHarmless)
{
    TempDir dir;
    std::string err;
    {
        // The source store holds four messages with attachments of 0, 3000, 6000 and 9000 bytes;
        // the first has none because Mail skips a zero size.
        auto pst = PstFile::Create(dir.File("good.pst"), u"Good", err);
        ASSERT_TRUE(pst) << err;
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(Mail("mail " + std::to_string(i), i * 3000))), 0u);
        ASSERT_TRUE(pst->Close());
    }
    const std::string good = ReadAll(dir.Path() / "good.pst");
    std::size_t refused = 0, accepted = 0;
    std::vector<std::string> failures;
    // Flips one byte every 1009 bytes: offsets 0, 1009, 2018 and on below the file size. Each pass
    // starts again from the intact copy, so only one byte differs at a time, and XOR with 0x5A
    // always changes the byte.
    for (std::size_t at = 0; at < good.size(); at += 1009) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        WriteAll(dir.Path() / "bad.pst", bad);
        err.clear();
        auto pst = PstFile::Open(dir.File("bad.pst"), err);
        if (!pst) {
            ++refused;
            // A refusal must give a reason in err and leave bad.pst byte for byte as it was
            // written.
            if (err.empty() || ReadAll(dir.Path() / "bad.pst") != bad)
                failures.push_back("offset " + std::to_string(at) + ": refused without a reason or changed");
            continue;
        }
        ++accepted;
        // An accepted store must still take a new message, close and pass VerifyPstFile; any of
        // the three failing records the offset.
        const bool added = pst->AddMessage(pst->Inbox(), BuildMessage(Mail("added"))) != 0;
        const bool closed = pst->Close();
        const auto problems = VerifyPstFile(dir.File("bad.pst"));
        if (!added || !closed || !problems.empty())
            failures.push_back("offset " + std::to_string(at) + ": accepted, then " +
                               (problems.empty() ? pst->LastError() : problems.front()));
    }
    // Both counts must be nonzero, so the sampled offsets hit bytes Open checks as well as bytes
    // it does not.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(accepted, 0u);
    EXPECT_TRUE(failures.empty()) << failures.size() << " flips, the first: " << failures.front();
}

// ---- a full file system ----

/// A 2 MiB tmpfs at a fresh folder, unmounted on destruction; Mounted() is false where it cannot be mounted.
class SmallFileSystem {
public:
    // m_path is built from m_dir, which is already constructed because it is declared first.
    SmallFileSystem() : m_path(m_dir.Path() / "fs")
    {
        std::filesystem::create_directory(m_path);
        // Mounting needs privileges; on failure m_mounted stays false and the test using this
        // skips instead of failing.
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH detaches the mount even while something still holds it, before m_dir is
        // destroyed and removes the folder.
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    std::wstring File(const std::string& name) const { return (m_path / name).wstring(); }

private:
    // Must stay declared before m_path: members are initialized in declaration order and the
    // constructor reads m_dir.
    TempDir m_dir;
    std::filesystem::path m_path;
    bool m_mounted = false;
};

TEST(PstFullDisk, AFullDiskRefusesTheMessageInHandAndEveryLaterOneAndTheCloseKeepsTheRest)
{
    SmallFileSystem fs;
    if (!fs.Mounted())
        GTEST_SKIP() << "a 2 MiB tmpfs cannot be mounted here (needs root and mount rights)";
    std::string err;
    auto pst = PstFile::Create(fs.File("full.pst"), u"Full", err);
    ASSERT_TRUE(pst) << err;
    int added = 0, refused = 0;
    std::string firstError;
    // 200 messages with 40000-byte attachments need at least 8,000,000 bytes, close to four times
    // the 2,097,152 bytes of the file system, so some adds must be refused.
    for (int i = 0; i < 200; ++i) {
        if (pst->AddMessage(pst->Inbox(), BuildMessage(Mail("mail " + std::to_string(i), 40000))) != 0) {
            // The test demands that after one refusal every later add is refused too; any later
            // success is reported here.
            EXPECT_EQ(refused, 0) << "a message was added after one was refused";
            ++added;
        } else {
            if (firstError.empty())
                firstError = pst->LastError();
            ++refused;
        }
    }
    EXPECT_GT(added, 0);
    EXPECT_GT(refused, 0);
    // The first refusal's message must name the out-of-space cause, not a generic failure.
    EXPECT_NE(firstError.find("no space left on the device"), std::string::npos) << firstError;
    EXPECT_TRUE(pst->WriteFailed());
    // Close must still succeed after the failed writes, keeping what was committed before them.
    EXPECT_TRUE(pst->Close()) << pst->LastError();
    pst.reset();
    // Every message added before the disk ran full is in the closed store, and nothing else.
    EXPECT_EQ(VerifyPstFile(fs.File("full.pst")), std::vector<std::string>{});
    auto again = PstFile::Open(fs.File("full.pst"), err);
    ASSERT_TRUE(again) << err;
    const std::vector<NodeId> kept = again->GetMessages(again->Inbox());
    // The reopened Inbox must hold exactly the successful adds, and each must be readable.
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(added));
    for (NodeId m : kept) {
        MessageData data;
        EXPECT_TRUE(again->ReadMessage(m, data)) << again->LastError();
    }
    ASSERT_TRUE(again->Close()) << again->LastError();
    again.reset();
    TempDir work;  // the readers' output does not fit on the full disk
    // Both external readers must list one message per successful add.
    for (const char* reader : {"readpst", "pffexport"})
        EXPECT_EQ(ReadBack(reader, fs.File("full.pst"), work.Path() / reader).size(), static_cast<std::size_t>(added))
            << reader;
}

// ---- a killed run ----

/// Runs `child` in a child process that is expected to die of SIGKILL; the committed count it wrote to
/// `countFile` comes back.
int RunKilled(const std::function<void()>& child)
{
    // The child runs the scenario and should die of SIGKILL; reaching _exit(3) means it was not
    // killed. Its exit codes 3, 4 and 5 appear in the raw status the caller prints.
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(3);  // not killed: the parent reports it
    }
    // The raw wait status is returned; the caller decodes it with WIFSIGNALED and WTERMSIG and
    // reads the committed count from the file itself.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct KillCase {
    const char* name;
    int extraAfterCheckpoint;  ///< messages added after the checkpoint before the kill (0: killed at it)
};
// gtest prints the case by its name through this overload.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class PstKilledRun : public ::testing::TestWithParam<KillCase> {};

TEST_P(PstKilledRun, KeepsWhatTheLastCheckpointCommitted)
{
    TempDir dir;
    const std::wstring path = dir.File("killed.pst");
    const std::filesystem::path countFile = dir.Path() / "count";
    const int extra = GetParam().extraAfterCheckpoint;
    // After fork the child works on its own copies of these captured locals; only countFile and
    // the process status reach the parent.
    const int status = RunKilled([&] {
        StoreLimits limits;
        // 256u << 10 is 262,144 bytes between checkpoints.
        limits.checkpointBytes = 256u << 10;
        int committed = 0, checkpoints = 0;
        bool kill = false;
        // The callback acts on the third checkpoint only: it records the count, then either dies
        // inside the callback (extra 0) or sets kill so the loop dies extra messages later.
        limits.onCheckpoint = [&] {
            if (++checkpoints == 3) {
                std::ofstream(countFile) << committed + 1;  // the message in hand is part of the checkpoint
                kill = true;
                if (extra == 0)
                    ::raise(SIGKILL);
            }
        };
        std::string err;
        auto pst = PstFile::Create(path, u"Killed", err, limits);
        if (!pst)
            ::_exit(4);
        for (int i = 0; i < 400; ++i) {
            if (pst->AddMessage(pst->Inbox(), BuildMessage(Mail("mail " + std::to_string(i), 30000))) == 0)
                ::_exit(5);
            ++committed;
            // Worked case: if the third checkpoint fires with committed at 20, the file holds 21;
            // that add returns and committed becomes 21, and with extra 4 the kill comes when
            // committed reaches 25, so four adds past the checkpoint are expected to be lost.
            if (kill && extra > 0 && committed == std::stoi(ReadAll(countFile)) + extra)
                ::raise(SIGKILL);
        }
    });
    // Any other end, such as exit 4 or 5, fails here and prints the raw status.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    const int kept = std::stoi(ReadAll(countFile));

    std::string err;
    {
        auto pst = PstFile::Open(path, err);
        ASSERT_TRUE(pst) << err;
        const auto messages = pst->GetMessages(pst->Inbox());
        // Reopen must show exactly the messages the third checkpoint committed, none added after
        // it.
        EXPECT_EQ(messages.size(), static_cast<std::size_t>(kept));
        for (NodeId m : messages) {
            MessageData data;
            EXPECT_TRUE(pst->ReadMessage(m, data)) << pst->LastError();
        }
        // The recovered store must still accept writes.
        EXPECT_NE(pst->AddMessage(pst->Inbox(), BuildMessage(Mail("after the kill"))), 0u) << pst->LastError();
        ASSERT_TRUE(pst->Close()) << pst->LastError();
    }
    const auto problems = VerifyPstFile(path);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // readpst must list the kept messages plus the one added after the kill.
    EXPECT_EQ(ReadBack("readpst", path, dir.Path() / "readpst").size(), static_cast<std::size_t>(kept + 1));
}

// Extra 0 kills inside the checkpoint callback; extra 4 kills after four more adds.
const KillCase kKillCases[] = {{"AtACheckpoint", 0}, {"AfterACheckpoint", 4}};
INSTANTIATE_TEST_SUITE_P(Kill, PstKilledRun, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- errors that say what is wrong ----

struct OpenErrorCase {
    const char* name;
    std::function<std::wstring(const TempDir&)> prepare;  ///< makes the situation and gives the store's path
    const char* reason;
    // Set where the case relies on file permissions that root bypasses.
    bool needsNonRoot = false;
};
void PrintTo(const OpenErrorCase& c, std::ostream* os) { *os << c.name; }

const OpenErrorCase kOpenErrors[] = {
    {"NotAPstFile",
     [](const TempDir& d) {
         // 600 'x' bytes: a file that exists but is not a store.
         WriteAll(d.Path() / "mail.pst", std::string(600, 'x'));
         return d.File("mail.pst");
     },
     "not a PST file"},
    {"FolderAtThePath",
     [](const TempDir& d) {
         std::filesystem::create_directory(d.Path() / "folder.pst");
         return d.File("folder.pst");
     },
     "a folder is at that path"},
    {"MissingFolder", [](const TempDir& d) { return d.File("no/such/folder/x.pst"); }, "no such folder"},
    {"ReadOnlyFolder",
     [](const TempDir& d) {
         std::filesystem::create_directory(d.Path() / "ro");
         ::chmod((d.Path() / "ro").c_str(), 0555);
         return d.File("ro/x.pst");
     },
     "permission denied", true},
};

class PstOpenError : public ::testing::TestWithParam<OpenErrorCase> {};

TEST_P(PstOpenError, SaysTheRealReason)
{
    // Root ignores the permission bits, so the read-only case would not fail for it.
    if (GetParam().needsNonRoot && ::geteuid() == 0)
        GTEST_SKIP() << "permissions do not hold for root";
    TempDir dir;
    const std::wstring path = GetParam().prepare(dir);
    std::string err;
    // Existing paths are opened and missing ones created: NotAPstFile and FolderAtThePath go
    // through Open, MissingFolder and ReadOnlyFolder through Create.
    std::unique_ptr<PstFile> pst = std::filesystem::exists(path) ? PstFile::Open(path, err)
                                                                 : PstFile::Create(path, u"X", err);
    EXPECT_FALSE(pst);
    // The error text must contain the case's reason phrase, not merely be non-empty.
    EXPECT_NE(err.find(GetParam().reason), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Errors, PstOpenError, ::testing::ValuesIn(kOpenErrors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
