// The mail-offset index of mbox and ".imm" files, through the mapping and through reads alike.
#include "mailbox/mbox_file.h"
#include "mailbox_test_util.h"
#include "os/ui_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vt {
namespace {

using test::CBusyScope;
using test::CRecordingTarget;
using test::CTempDir;
using test::Repeat;
using Offsets = std::vector<std::uint64_t>;

// Mapped sets m_bAllowMapping and ReadThrough clears it. Every test parametrized by Walk expects
// the same offsets from both.
enum class Walk { Mapped, ReadThrough };

std::string WalkName(Walk walk)
{
    return walk == Walk::Mapped ? "Mapped" : "ReadThrough";
}

// Holds copies of the index and of every message the target received, taken before the CMboxFile
// in BuildIndex is destroyed.
struct Built {
    Offsets offsets;
    std::vector<WPARAM> positions;
    std::vector<CRecordingTarget::Message> messages;
};

/// Writes `content` as a mailbox file and indexes it as the scan does.
Built BuildIndex(const CTempDir& dir, const std::string& content, bool imm, Walk walk,
                 CRecordingTarget* target = nullptr)
{
    // Always writes the same file name in dir, so repeated calls within one folder overwrite the
    // previous mailbox.
    const std::wstring path = dir.Write(imm ? "box.imm" : "box.mbox", content);
    CRecordingTarget own;
    // Uses the caller's target when one is given, so that its OnPosition action fires during the
    // build. Otherwise a local recorder collects the messages.
    CRecordingTarget& t = target ? *target : own;
    CMboxFile file;
    file.m_hNotifyWnd = &t;
    file.m_bAllowMapping = walk == Walk::Mapped;
    EXPECT_EQ(file.OpenMailbox(path), 1);
    // BuildImmIndex takes the path again: the header searches read the file at that path, as the
    // ImmHeaderSearch tests show.
    EXPECT_EQ(imm ? file.BuildImmIndex(path) : file.BuildMboxIndex(), 1);
    return {file.m_offsets, t.Positions(), t.Messages()};
}

// ---- Fixture tables --------------------------------------------------------------------------------------

struct IndexCase {
    const char* name;
    bool imm;
    std::string content;
    // The mail starts followed by the file length. An empty file gives {0}, and a walk that
    // records no start gives only the length.
    Offsets expected;
};

// 14 + 19 + 2 + 10 bytes: the subject line, the MIME line, the empty line and the body line.
const std::string kImmMailOne = "Subject: one\r\nMIME-Version: 1.0\r\n\r\nbody one\r\n";  // 45 bytes
// 3 + 19 + 9 + 2 bytes of header and empty line, plus twelve 6-byte body lines, giving 33 + 72 =
// 105.
const std::string kImmBodyLines = "X\r\nMIME-Version: 1.0\r\nFrom: a\r\n\r\n" + Repeat("body\r\n", 12);  // 105

std::vector<IndexCase> IndexCases()
{
    // For mbox, a start is the "\n" of "\nFrom ", and at least one byte must follow the separator.
    // "MboxSeparatorInLastSixBytes" ends at 17 = 11 + 6, so it is not recorded. Files of seven
    // bytes or more start with 0. Worked: in "MboxCrLfRecordsTheLineFeed", "From a\r\n" and
    // "body\r\n" take 14 bytes, so the line feed at 13 is recorded, and 28 is the length.
    return {
        // mbox
        {"MboxEmpty", false, "", {0}},
        {"MboxOneByte", false, "F", {1}},
        {"MboxSixBytesSeparatorOnly", false, "\nFrom ", {6}},
        {"MboxSixBytes", false, "From a", {6}},
        {"MboxSevenBytesNoSeparator", false, "abcdefg", {0, 7}},
        {"MboxNoSeparator", false, "Subject: hi\n\nno separator here\n", {0, 31}},
        {"MboxBeginsWithFrom", false, "From a@b\nX: 1\n\nbody\nFrom c@d\nY: 2\n\nbody2\nFrom e@f\n\nz\n", {0, 19, 40, 53}},
        {"MboxBeginsWithLineFeedFrom", false, "\nFrom a\nbody\n", {0, 13}},
        {"MboxCrLfRecordsTheLineFeed", false, "From a\r\nbody\r\nFrom b\r\nbody\r\n", {0, 13, 28}},
        {"MboxBodyLineFromStartsAMail", false, "From a\nline\n>From not\n From no\nFrom yes\nend\n", {0, 30, 44}},
        {"MboxSeparatorInLastSixBytes", false, "From a\nbody\nFrom ", {0, 17}},
        {"MboxSeparatorInLastSevenBytes", false, "From a\nbody\nFrom x", {0, 11, 18}},
        {"MboxColonAndCase", false, "From a\nFrom: x\nfrom y\nFROM z\nFrom\tq\n", {0, 36}},
        {"MboxCarriageReturnsOnly", false, "From a\rbody\rFrom b\rend\r", {0, 23}},
        {"MboxNoLineFeed", false, "From a From b From c", {0, 20}},
        {"MboxBinary", false, std::string("\x00\xff\nFrom \x00\x01\x02\n\nFrom\x00\nFrom \xfe\n", 26), {0, 2, 18, 26}},
        // ".imm"
        {"ImmEmpty", true, "", {0}},
        {"ImmNoMatch", true, "Subject: x\r\n\r\nbody\r\n", {0, 20}},
        {"ImmOneMatch", true, "From: a\r\nTo: b\r\nSubject: c\r\nMIME-Version: 1.0\r\n\r\nbody\r\n", {0, 55}},
        {"ImmShorterThanWindow", true, "\nMIME-Version: 1.", {0, 17}},
        {"ImmFieldAfterMimeLine", true,
         "X-1: a\r\nMIME-Version: 1.0\r\nFrom: a\r\n\r\nbody one\r\n"
         "\r\nMIME-Version: 1.0\r\nX-A: 1\r\nSubject: two\r\n\r\nbody two\r\n",
         {0, 49, 103}},
        {"ImmFieldOnEighthLineAfterMime", true,
         kImmBodyLines + "\r\nMIME-Version: 1.0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nTo: eighth\r\n\r\nb\r\n",
         {0, 106, 164}},
        {"ImmFieldOnNinthLineAfterMime", true,
         kImmBodyLines + "\r\nMIME-Version: 1.0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\nTo: ninth\r\n\r\nb\r\n",
         {0, 55, 166}},
        {"ImmFieldsBeforeMime", true,
         kImmMailOne + "Received: r\r\nTo: y\r\nFrom: x\r\nSubject: z\r\nMIME-Version: 1.0\r\nX-A: 1\r\n\r\nbody two\r\n",
         {0, 58, 125}},
        {"ImmFieldsBeforeMimeOtherOrder", true,
         kImmMailOne + "X-Q: q\r\nSubject: z\r\nFrom: x\r\nX-M: m\r\nTo: y\r\nMIME-Version: 1.0\r\n\r\nbody two\r\n",
         {0, 53, 120}},
        // Bare line feeds end the lines as CR LF pairs do: the second mail keeps its From, To and Subject.
        {"ImmFieldsBeforeMimeBareLineFeeds", true,
         "Subject: one\nMIME-Version: 1.0\n\nbody one\n"
         "Received: r\nTo: y\nFrom: x\nSubject: z\nMIME-Version: 1.0\nX-A: 1\n\nbody two\n",
         {0, 53, 113}},
        {"ImmFieldsBeforeMimeMixedLineEnds", true,
         kImmMailOne + "Received: r\nTo: y\r\nFrom: x\nSubject: z\r\nMIME-Version: 1.0\n\nbody two\n",
         {0, 57, 112}},
        {"ImmFileBeginsWithMimeLine", true,
         "MIME-Version: 1.0\nFrom: a\n\nbody\nMIME-Version: 1.0\nFrom: b\n\nbody\n", {0, 31, 64}},
        {"ImmOffsetsStayIncreasing", true,
         "MIME-Version: 1.0\r\nA\r\nMIME-Version: 1.0\r\nB\r\nMIME-Version: 1.0\r\nC\r\n", {0, 17, 43, 66}},
        // A short body lets the next mail's "From:" line fall within eight lines of "MIME-Version: 1.0": the
        // forward search stops at the empty line, so each mail keeps its own header lines.
        {"ImmShortMailsKeepTheirHeaders", true,
         "From: a\r\nTo: b\r\nSubject: 1\r\nMIME-Version: 1.0\r\n\r\nx\r\n"
         "From: a\r\nTo: b\r\nSubject: 2\r\nMIME-Version: 1.0\r\n\r\ny\r\n"
         "From: a\r\nTo: b\r\nSubject: 3\r\nMIME-Version: 1.0\r\n\r\nz\r\n",
         {0, 52, 104, 156}},
        {"ImmFieldsAfterMimeLineStillCount", true,
         "MIME-Version: 1.0\r\nFrom: a\r\n\r\nx\r\n"
         "MIME-Version: 1.0\r\nContent-Type: text/plain\r\nSubject: 2\r\n\r\ny\r\n",
         {0, 32, 95}},
    };
}

// Each case runs once per walk.
class IndexTable : public ::testing::TestWithParam<std::tuple<IndexCase, Walk>> {};

TEST_P(IndexTable, RecordsTheMailStarts)
{
    // Binds the case and the walk from the parameter tuple.
    const auto& [c, walk] = GetParam();
    CTempDir dir;
    // The build only walks while the busy flag is set. With the flag clear it records just the
    // length (see BusyFlagClearAtStartGivesOnlyTheLength).
    CBusyScope busy;
    const Built built = BuildIndex(dir, c.content, c.imm, walk);
    EXPECT_EQ(built.offsets, c.expected);
    // The protocol: range 0..1000, position 0, then increasing positions, and 1000 at the end.
    ASSERT_GE(built.messages.size(), 3u);
    // The range message carries the maximum in lParam.
    EXPECT_EQ(built.messages[0], (CRecordingTarget::Message{WM_SET_PROGRESS_RANGE, 0, 1000}));
    EXPECT_EQ(built.messages[1], (CRecordingTarget::Message{WM_SET_PROGRESS_POS, 0, 0}));
    EXPECT_EQ(built.messages.back(), (CRecordingTarget::Message{WM_SET_PROGRESS_POS, 1000, 0}));
}

// The cross product of the fixture table and both walks, named like "MboxEmpty_Mapped".
INSTANTIATE_TEST_SUITE_P(Fixtures, IndexTable,
                         ::testing::Combine(::testing::ValuesIn(IndexCases()),
                                            ::testing::Values(Walk::Mapped, Walk::ReadThrough)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + WalkName(std::get<1>(info.param));
                         });

// ---- Progress: one message per per-mille change ----------------------------------------------------------

class WalkTest : public ::testing::TestWithParam<Walk> {};

// The per-mille value is position * 1000 / length. It is checked only at every 100th byte and sent
// only when it changes, and 1000 is sent at the end. Worked for 250 bytes: the checks at bytes 0,
// 100 and 200 give 0, 400 and 800, then 1000. For 200000 bytes, 100 bytes are half a per mille, so
// every value from 0 to 1000 appears exactly once.
TEST_P(WalkTest, ProgressIsSentOncePerPerMilleValue)
{
    struct Case {
        std::uint64_t length;
        std::vector<WPARAM> expected;
    };
    std::vector<WPARAM> everyValue;
    for (WPARAM v = 0; v <= 1000; ++v)
        everyValue.push_back(v);
    const std::vector<Case> cases = {
        {1000, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},  // reported at every 100th byte
        {250, {0, 400, 800, 1000}},
        {200000, everyValue},
    };
    for (const auto& c : cases) {
        for (bool imm : {false, true}) {
            SCOPED_TRACE(std::to_string(c.length) + (imm ? " imm" : " mbox"));
            CTempDir dir;
            CBusyScope busy;
            // The content is all 'x', with no separator or MIME line, so only the progress
            // matters.
            const Built built = BuildIndex(dir, std::string(c.length, 'x'), imm, GetParam());
            EXPECT_EQ(built.positions, c.expected);
        }
    }
}

// ---- Stop ------------------------------------------------------------------------------------------------

/// An mbox of many small mails, and the offsets of its full index.
std::string ManySmallMails(int count)
{
    // Each mail begins with its own "From senderN" line, so the full index records the line feed
    // before every mail after the first.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "From sender" + std::to_string(i) + "\nSubject: " + std::to_string(i * 7) + "\n\nbody\n";
    return out;
}

// Every mail puts From, To and Subject right before its MIME line, followed by ten body lines.
std::string ManySmallImmMails(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "From: a" + std::to_string(i) + "\r\nTo: b\r\nSubject: s\r\nMIME-Version: 1.0\r\n\r\n" +
               Repeat("line of the body\r\n", 10);
    return out;
}

TEST_P(WalkTest, BusyFlagClearAtStartGivesOnlyTheLength)
{
    for (bool imm : {false, true}) {
        CTempDir dir;
        // Cleared explicitly because this test has no CBusyScope, and an earlier test may have
        // left the flag set.
        ProcessBusyFlag().Set(0);
        const std::string content = imm ? ManySmallImmMails(50) : ManySmallMails(50);
        const Built built = BuildIndex(dir, content, imm, GetParam());
        EXPECT_EQ(built.offsets, Offsets{content.size()});
        // The walk still sends position 0 and the final 1000.
        EXPECT_EQ(built.positions, (std::vector<WPARAM>{0, 1000}));
    }
}

TEST_P(WalkTest, BusyFlagClearedDuringTheWalkKeepsTheStartsFoundSoFar)
{
    // The target clears the flag when the n-th position message arrives (as Stop does while the bar moves).
    for (bool imm : {false, true}) {
        const std::string content = imm ? ManySmallImmMails(400) : ManySmallMails(3000);
        CTempDir dir;
        Offsets full;
        {
            CBusyScope busy;
            // The reference index, built with the flag set the whole time.
            full = BuildIndex(dir, content, imm, GetParam()).offsets;
        }
        for (int n : {2, 10, 500}) {
            SCOPED_TRACE((imm ? "imm, stop at message " : "mbox, stop at message ") + std::to_string(n));
            CBusyScope busy;
            CRecordingTarget target;
            WPARAM stoppedAt = 0;
            // The action clears the flag from inside the progress callback, while the walk is
            // still running.
            target.OnPosition(n, [&](WPARAM value) {
                stoppedAt = value;
                ProcessBusyFlag().Set(0);
            });
            const Built built = BuildIndex(dir, content, imm, GetParam(), &target);
            // The walk was at the first 100th byte that shows `stoppedAt`; nothing at or after it is recorded.
            const std::uint64_t length = content.size();
            // Inverts the per-mille value: the first byte whose value reaches stoppedAt is
            // ceil(stoppedAt * length / 1000), rounded up to the next 100th byte, where positions
            // are checked. Worked for length 50000 and stoppedAt 3: (150000 + 999) / 1000 = 150,
            // then (150 + 99) / 100 * 100 = 200.
            const std::uint64_t at = ((stoppedAt * length + 999) / 1000 + 99) / 100 * 100;
            Offsets expected;
            for (std::uint64_t o : full)
                if (o < at)
                    expected.push_back(o);
            // A stopped index still ends with the full file length.
            expected.push_back(length);
            EXPECT_EQ(built.offsets, expected);
            EXPECT_LT(built.offsets.size(), full.size());
            ASSERT_GE(built.positions.size(), 2u);
            // The value the target saw is the last position before the closing 1000.
            EXPECT_EQ(built.positions[built.positions.size() - 2], stoppedAt);
            EXPECT_EQ(built.positions.back(), 1000u);
        }
    }
}

// ---- A file cut shorter while it is indexed --------------------------------------------------------------

TEST_P(WalkTest, FileTruncatedDuringTheWalkEndsTheIndexWhereItsBytesEnd)
{
    // Another program cuts the file when the bar shows `at` per mille: behind the walk, ahead of it, to zero.
    struct Case {
        WPARAM at;
        double keep;  // fraction of the file that stays
    };
    for (bool imm : {false, true}) {
        const std::string content = imm ? ManySmallImmMails(2500) : ManySmallMails(12000);
        const std::uint64_t length = content.size();
        CTempDir dir;
        Offsets full;
        {
            CBusyScope busy;
            full = BuildIndex(dir, content, imm, GetParam()).offsets;
        }
        for (const Case c : {Case{700, 0.5}, Case{300, 0.6}, Case{500, 0.0}}) {
            // Cut inside a mail, away from the windows and header searches of its neighbours.
            std::uint64_t cut = 0;
            if (c.keep > 0) {
                // lower_bound finds the first mail start at or after the chosen fraction of the
                // length. The cut goes 190 bytes (".imm") or 10 bytes (mbox) into that mail.
                const auto mail = std::lower_bound(full.begin(), full.end(),
                                                   static_cast<std::uint64_t>(static_cast<double>(length) * c.keep));
                cut = *mail + (imm ? 190 : 10);
            }
            SCOPED_TRACE((imm ? "imm" : "mbox") + std::string(" cut to ") + std::to_string(cut));
            CBusyScope busy;
            CRecordingTarget target;
            const std::wstring path = dir.Write(imm ? "box.imm" : "box.mbox", content);
            CMboxFile file;
            file.m_hNotifyWnd = &target;
            file.m_bAllowMapping = GetParam() == Walk::Mapped;
            ASSERT_EQ(file.OpenMailbox(path), 1);
            // When the at-th position message arrives, a second handle truncates the file under
            // the running walk.
            target.OnPosition(static_cast<int>(c.at), [&](WPARAM) {
                CBinaryFile other;
                ASSERT_TRUE(other.OpenReadWrite(path));
                ASSERT_TRUE(other.SetLength(cut));
            });
            EXPECT_EQ(imm ? file.BuildImmIndex(path) : file.BuildMboxIndex(), 1);
            Offsets expected;
            // Expected: every start below the cut, then the cut itself as the end. A cut to zero
            // leaves {0}, as for an empty file.
            for (std::uint64_t o : full)
                if (o < cut && o < length)
                    expected.push_back(o);
            expected.push_back(cut);
            if (cut == 0)
                expected = {0};
            EXPECT_EQ(file.m_offsets, expected);
            // The closing 1000 is still sent after the file shrank.
            EXPECT_EQ(target.Positions().back(), 1000u);
        }
    }
}

// ---- Bad input -------------------------------------------------------------------------------------------

TEST_P(WalkTest, TinyFilesGiveTheIndexTheRulesGive)
{
    // Separators sit at 0 and 6. At n = 12, the separator at 6 fills bytes 6 to 11 with nothing
    // after it, so it is not recorded. At n = 13, the 'x' at 12 follows it, so 6 is recorded.
    const std::string mboxSource = "\nFrom \nFrom x\nFrom y";
    // Both prefixes stay within 17 bytes, so no n reaches a full 18-byte "\nMIME-Version: 1.0"
    // match.
    const std::string immSource = "MIME-Version: 1.0\nMIME-Version: 1.0";
    for (std::size_t n = 1; n <= 17; ++n) {
        SCOPED_TRACE(n);
        CTempDir dir;
        CBusyScope busy;
        // mbox: no position is visited below 7 bytes; the separator at 0 is the first mail.
        const Offsets mbox = BuildIndex(dir, mboxSource.substr(0, n), false, GetParam()).offsets;
        if (n <= 6)
            EXPECT_EQ(mbox, Offsets{n});
        else if (n <= 12)
            EXPECT_EQ(mbox, (Offsets{0, n}));
        else
            EXPECT_EQ(mbox, (Offsets{0, 6, n}));
        // ".imm": a file shorter than the 18-byte window is one mail.
        EXPECT_EQ(BuildIndex(dir, immSource.substr(0, n), true, GetParam()).offsets, (Offsets{0, n}));
    }
}

TEST_P(WalkTest, SeparatorsAcrossBufferBoundariesInBinaryData)
{
    // Random bytes without line feeds, with separators planted around the 64 KiB steps of the walk.
    std::mt19937 random(7);
    // Line feeds are replaced, so the only separators in the data are the planted ones.
    std::string content(300000, '\0');
    for (char& c : content) {
        c = static_cast<char>(random() % 256);
        if (c == '\n')
            c = 'n';
    }
    Offsets planted;
    // Offsets closer than 6 to the previous plant are skipped. Worked for step 65536: 65529 and
    // 65535 are kept, while 65533, 65536 and 65537 are dropped. The plant at 65535 spans the 64
    // KiB step.
    for (std::uint64_t step : {65536u, 131072u, 196608u, 262144u})
        for (std::uint64_t at : {step - 7, step - 3, step - 1, step, step + 1})
            if (planted.empty() || at >= planted.back() + 6)
                planted.push_back(at);
    // The last separator is placed so that exactly one byte follows it, which the mbox rule needs.
    planted.push_back(content.size() - 7);
    for (std::uint64_t at : planted)
        content.replace(at, 6, "\nFrom ");
    // 0 is first because the file is longer than seven bytes.
    Offsets expected{0};
    expected.insert(expected.end(), planted.begin(), planted.end());
    expected.push_back(content.size());
    CTempDir dir;
    CBusyScope busy;
    EXPECT_EQ(BuildIndex(dir, content, false, GetParam()).offsets, expected);
}

TEST_P(WalkTest, LinesOfSeveralMegabytes)
{
    const std::string longLine(3 * 1024 * 1024, 'a');
    CTempDir dir;
    CBusyScope busy;
    const std::string mbox = "From a\n" + longLine + "\nFrom b\nshort\n";
    // "From a\n" is 7 bytes, so the line feed after the long line sits at 7 + its size.
    EXPECT_EQ(BuildIndex(dir, mbox, false, GetParam()).offsets, (Offsets{0, 7 + longLine.size(), mbox.size()}));
    // ".imm": the forward search runs through a long line; the backward search meets no pair before it.
    const std::string imm = kImmMailOne + longLine + "\nMIME-Version: 1.0\nX: " + longLine + "\nFrom: b\n\nx\n";
    // The second match's start is the line feed after the first long line. The "From: b" line
    // after the long X line lies within the forward search's reach.
    EXPECT_EQ(BuildIndex(dir, imm, true, GetParam()).offsets,
              (Offsets{0, kImmMailOne.size() + longLine.size(), imm.size()}));
}

TEST_P(WalkTest, FileDeletedAfterOpeningIsStillIndexed)
{
    CTempDir dir;
    CBusyScope busy;
    const std::string content = ManySmallMails(20);
    // The reference is built from the same content through its own file.
    const Offsets expected = BuildIndex(dir, content, false, GetParam()).offsets;
    const std::wstring path = dir.Write("gone.mbox", content);
    CMboxFile file;
    file.m_bAllowMapping = GetParam() == Walk::Mapped;
    ASSERT_EQ(file.OpenMailbox(path), 1);
    // The file is deleted while the reader still holds it open.
    DeleteFileAt(path);
    EXPECT_EQ(file.BuildMboxIndex(), 1);
    // POSIX keeps an open file's bytes; a system that drops them ends the index early instead.
    EXPECT_EQ(file.m_offsets, expected);
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkTest, ::testing::Values(Walk::Mapped, Walk::ReadThrough),
                         [](const auto& info) { return WalkName(info.param); });

TEST(MboxFile, OpenMailboxReportsWhetherTheFileOpened)
{
    CTempDir dir;
    CMboxFile file;
    EXPECT_EQ(file.OpenMailbox(dir.Path() + L"missing.mbox"), 0);
    // Opening a folder fails just like opening a missing file.
    EXPECT_EQ(file.OpenMailbox(dir.Path()), 0);  // a folder
    EXPECT_FALSE(file.IsOpen());
    // An unopened reader builds nothing.
    EXPECT_EQ(file.BuildMboxIndex(), 0);
    EXPECT_TRUE(file.m_offsets.empty());
    EXPECT_EQ(file.OpenMailbox(dir.Write("a.mbox", "From a\nx\n")), 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.m_offsets.empty());  // opening builds no index
}

TEST(MboxFile, MailboxesClosedUntilUsedOpenAgainAndAtMostABoundedNumberStayOpen)
{
    CTempDir dir;
    CBusyScope busy;
    // Three more readers than may stay open at once.
    constexpr std::size_t kReaders = CMboxFile::kMaxReopened + 3;
    std::vector<std::unique_ptr<CMboxFile>> readers;
    std::vector<std::wstring> paths;
    for (std::size_t i = 0; i < kReaders; ++i) {
        auto reader = std::make_unique<CMboxFile>();
        paths.push_back(dir.Write("box" + std::to_string(i) + ".mbox", "From a\nx\n\nFrom b\ny\n"));
        ASSERT_EQ(reader->OpenMailbox(paths.back()), 1);
        EXPECT_TRUE(reader->OpenForUse());  // open and never closed: as it is
        EXPECT_FALSE(reader->IsClosedUntilUsed());
        ASSERT_EQ(reader->BuildMboxIndex(), 1);
        // Closes the file but keeps the index, so MailCount still reports both mails.
        reader->CloseUntilUsed();
        EXPECT_FALSE(reader->IsOpen());
        EXPECT_TRUE(reader->IsClosedUntilUsed());
        EXPECT_EQ(MailCount(*reader), 2u);  // the index stays
        readers.push_back(std::move(reader));
    }
    // Reopening them in order leaves room for only kMaxReopened. The three opened first, least
    // recently used, close again.
    for (auto& reader : readers)
        EXPECT_TRUE(reader->OpenForUse());
    // The first three, used longest ago, closed again; the others are open and read their own file.
    for (std::size_t i = 0; i < kReaders; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readers[i]->IsOpen(), i >= 3);
        EXPECT_EQ(readers[i]->IsClosedUntilUsed(), i < 3);
    }
    char first = 0;
    EXPECT_EQ(readers[kReaders - 1]->ReadAt(0, &first, 1), 1u);
    EXPECT_EQ(first, 'F');
    // Using the first again closes the one used longest ago now (the fourth); one that went stays closed.
    EXPECT_TRUE(readers[0]->OpenForUse());
    EXPECT_FALSE(readers[3]->IsOpen());
    // Destroying reader 5 frees a slot. Reopening reader 1 then closes no one, and reader 4 stays
    // open; erase leaves the indices of readers 0 to 4 unchanged.
    readers.erase(readers.begin() + 5);  // a destroyed reader leaves the open ones
    EXPECT_TRUE(readers[1]->OpenForUse());
    EXPECT_TRUE(readers[4]->IsOpen());
    std::filesystem::remove(ToFsPath(paths[2]));
    // Once its file is gone, reopening fails and the reader stays closed until used.
    EXPECT_FALSE(readers[2]->OpenForUse());
    EXPECT_TRUE(readers[2]->IsClosedUntilUsed());
    // A reader that never opened is not one to open again.
    CMboxFile unopened;
    EXPECT_FALSE(unopened.OpenForUse());
    EXPECT_FALSE(unopened.IsClosedUntilUsed());
}

TEST(MboxFile, MailsAreCutThroughTheFilePart)
{
    CTempDir dir;
    CBusyScope busy;
    const std::string content = "From a\r\nbody 1\r\nFrom b\r\nbody 2\r\n";
    CMboxFile file;
    ASSERT_EQ(file.OpenMailbox(dir.Write("c.mbox", content)), 1);
    ASSERT_EQ(file.BuildMboxIndex(), 1);
    ASSERT_EQ(file.m_offsets.size(), 3u);
    // Offsets are {0, 15, 32}: the line feed before "From b" sits at 15, so the second mail is 17
    // bytes and begins with that line feed.
    std::string second(file.m_offsets[2] - file.m_offsets[1], '\0');
    ASSERT_TRUE(file.Seek(file.m_offsets[1]));
    ASSERT_EQ(file.Read(second.data(), second.size()), second.size());
    EXPECT_EQ(second, "\nFrom b\r\nbody 2\r\n");
}

TEST(MboxFile, ProgressWaitsForTheUiThreadWhenBuiltOnAWorker)
{
    // As in the scan job: the index is built on a worker; every message runs on the UI thread (this one).
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> calls;
    bool done = false;
    // The hook receives a wake function for each call the worker hands to the UI thread, and
    // queues it for the loop below.
    CUiThread::Install([&](std::function<void()> wake) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(wake));
        ready.notify_one();
    });
    // Records the thread on which each message ran.
    struct CThreadTarget : CMessageTarget {
        std::vector<std::thread::id> threads;
        LRESULT OnMessage(unsigned, WPARAM, LPARAM) override
        {
            threads.push_back(std::this_thread::get_id());
            return 1;
        }
    } target;
    CTempDir dir;
    CBusyScope busy;
    const std::string content = ManySmallMails(3000);
    CMboxFile file;
    file.m_hNotifyWnd = &target;
    ASSERT_EQ(file.OpenMailbox(dir.Write("w.mbox", content)), 1);
    std::thread worker([&] {
        file.BuildMboxIndex();
        std::lock_guard guard(lock);
        done = true;
        ready.notify_one();
    });
    {
        std::unique_lock guard(lock);
        // Runs until the worker has finished and no queued call remains, so calls queued just
        // before done are still run.
        while (!done || !calls.empty()) {
            ready.wait(guard, [&] { return done || !calls.empty(); });
            while (!calls.empty()) {
                auto call = std::move(calls.front());
                calls.pop_front();
                // The lock is released during the call, so the hook can take it to queue the next
                // call.
                guard.unlock();
                call();
                guard.lock();
            }
        }
    }
    worker.join();
    CUiThread::Uninstall();
    CUiThread::Reset();  // the tests after this one run without a UI thread
    // 3000 mail starts plus the file length.
    EXPECT_EQ(file.m_offsets.size(), 3001u);
    ASSERT_EQ(target.threads.size(), 1002u);  // range, 0, 1 .. 999, 1000
    for (const auto& id : target.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

// ---- The two header searches on their own ----------------------------------------------------------------

TEST(ImmHeaderSearch, SearchesReadTheFileAtThePath)
{
    // lf is the line feed before the MIME line. headerStart is IsHeaderStartAt's expected 0 or 1,
    // and before is FindHeaderStartBefore's expected offset.
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t lf;
        int headerStart;
        std::uint64_t before;
    };
    const std::string fieldsBefore =
        kImmMailOne + "Received: r\r\nTo: y\r\nFrom: x\r\nSubject: z\r\nMIME-Version: 1.0\r\nX-A: 1\r\n\r\nbody two\r\n";
    // When field lines precede the match, FindHeaderStartBefore gives the start of the first of
    // them. In "FieldsBefore" that is 45 + 13 = 58, after the Received line. With no field line it
    // gives the last line end reached: lf itself in "NoLineEndBefore", or 2, the CR before the
    // line feed at 3, in "PairIsTheMatchItself".
    const std::vector<Case> cases = {
        {"FieldAfter", "A\r\nMIME-Version: 1.0\r\nTo: x\r\n", 2, 1, 1},
        {"FieldsBefore", fieldsBefore, 85, 0, 58},
        {"NoLineEndBefore", "AB\nMIME-Version: 1.0\n\n", 2, 0, 2},
        {"NoFieldBeforeGivesTheLastLineEndReached", "A\nB\nMIME-Version: 1.0\n\n", 3, 0, 1},
        {"FieldsBeforeBareLineFeeds", "x\nTo: y\nFrom: x\nSubject: s\nMIME-Version: 1.0\n", 26, 0, 2},
        {"PairIsTheMatchItself", "AB\r\nMIME-Version: 1.0\r\n", 3, 0, 2},
        {"FieldLineRightAfterPair", "x\r\nSubject: s\r\nMIME-Version: 1.0\r\n", 14, 0, 3},
        {"TenPairsAtMost", Repeat("l\r\n", 12) + "MIME-Version: 1.0\r\n", 35, 0, 7},
        {"FieldPastTheHeaderEnd", "A\r\nMIME-Version: 1.0\r\nX-A: 1\r\n\r\nbody\r\nFrom: next\r\n", 2, 0, 1},
        {"FieldPastBareLineFeedHeaderEnd", "A\nMIME-Version: 1.0\n\nFrom: x\n", 1, 0, 1},
    };
    CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir.Write(std::string(c.name) + ".imm", c.content);
        CMboxFile file;
        EXPECT_EQ(file.IsHeaderStartAt(c.lf, path), c.headerStart);
        EXPECT_EQ(file.FindHeaderStartBefore(c.lf, path), c.before);
    }
    CMboxFile file;
    // A missing file gives 0 from one search, and the unchanged lf from the other.
    EXPECT_EQ(file.IsHeaderStartAt(2, dir.Path() + L"missing.imm"), 0);
    EXPECT_EQ(file.FindHeaderStartBefore(99, dir.Path() + L"missing.imm"), 99u);
}

TEST(ImmHeaderSearch, IndexAgreesWithTheSearchesOverBufferBoundaries)
{
    // Mails of growing sizes, so that windows, CR LF pairs and field lines fall on every side of the walk's
    // 64 KiB steps; the index must hold, per match after the first, what the two searches give.
    std::string content;
    std::mt19937 random(3);
    for (int i = 0; content.size() < 400000; ++i) {
        std::string header;
        // Kinds 3 and 4 get the bare-line-feed header, and kind 4 also uses bare line feeds in its
        // body.
        const int kind = static_cast<int>(random() % 5);
        if (kind == 0)
            header = "From: a\r\nTo: b\r\nSubject: c\r\nMIME-Version: 1.0\r\n";
        else if (kind == 1)
            header = "MIME-Version: 1.0\r\nFrom: a\r\n";
        else if (kind == 2)
            header = "X: y\r\nMIME-Version: 1.0\r\n";
        else
            header = "To: b\nSubject: c\nFrom: a\nMIME-Version: 1.0\n";
        const char* lineEnd = kind == 4 ? "\n" : "\r\n";  // a mail with bare line feeds throughout
        // A random-length run of 'b', then up to eleven body lines, moves the next header across
        // the 64 KiB steps.
        content += header + lineEnd + std::string(random() % 3000, 'b') +
                   Repeat(std::string(lineEnd) + "body", static_cast<int>(random() % 12)) + lineEnd;
    }
    CTempDir dir;
    CBusyScope busy;
    const std::wstring path = dir.Write("grow.imm", content);
    CMboxFile searches;
    Offsets expected{0};
    // A match at the file start counts as the first match. The first match adds nothing, since 0
    // is already in the index.
    int matches = content.starts_with("MIME-Version: 1.0") ? 1 : 0;
    for (std::size_t lf = content.find("\nMIME-Version: 1.0"); lf != std::string::npos;
         lf = content.find("\nMIME-Version: 1.0", lf + 1)) {
        if (++matches == 1)
            continue;
        // A match followed by a field uses its own line feed; otherwise the backward search
        // decides. A start not beyond the previous offset falls back to the line feed, keeping the
        // offsets increasing.
        std::uint64_t start = searches.IsHeaderStartAt(lf, path) ? lf : searches.FindHeaderStartBefore(lf, path);
        expected.push_back(start <= expected.back() ? lf : start);
    }
    expected.push_back(content.size());
    ASSERT_GT(expected.size(), 100u);
    for (Walk walk : {Walk::Mapped, Walk::ReadThrough}) {
        SCOPED_TRACE(WalkName(walk));
        EXPECT_EQ(BuildIndex(dir, content, true, walk).offsets, expected);
    }
}

}  // namespace
}  // namespace vt

// SIGBUS reaches the program's own handler under AddressSanitizer too.
extern "C" const char* __asan_default_options()
{
    // Truncating a file under a mapping makes reads past the new end raise SIGBUS, as the
    // truncation test does with the Mapped walk. These options leave that signal to the program's
    // handler.
    return "handle_sigbus=0:allow_user_segv_handler=1";
}
