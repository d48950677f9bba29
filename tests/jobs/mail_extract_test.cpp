// Cutting mails out of their mailbox, the per-mail loop and the deletion of temporary mail files.
#include "job_test_util.h"

#include "jobs/mail_extract.h"
#include "jobs/mail_loop.h"
#include "jobs/temp_mail_file.h"
#include "mailbox/content_type_fix.h"
#include "mailbox/imm_rebuild.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"
#include "rebuilt_mail.h"

#include <chrono>
#include <filesystem>

namespace vt {
namespace {

using test::CJobDir;
using test::CRecordingTarget;
using test::ReadFileBytes;

/// A reader over `bytes` with the index `offsets` (given, not scanned, so each case says what it tests).
struct Mailbox {
    // Declared before the reader, so it is destroyed after the reader that still holds its file
    // open.
    CJobDir dir;
    CMboxFile reader;
    // Holds a pointer to the reader member above, so a Mailbox must stay where it was built; a
    // copy would point at the other object's reader.
    MailboxInHand inHand;

    Mailbox(const std::string& bytes, std::vector<std::uint64_t> offsets, bool imm = false,
            const std::wstring& name = L"box.mbox")
    {
        const std::wstring path = dir.Write(name, bytes);
        EXPECT_EQ(reader.OpenMailbox(path), 1);
        // Replaces the index OpenMailbox may have left with the one the case gives, without any
        // scan. For example {0, n} makes the whole n-byte file one mail, and {a, b, size} makes
        // bytes a to b mail 0 and the rest mail 1.
        reader.m_offsets = std::move(offsets);
        inHand = MailboxInHand{&reader, imm, false, path};
    }
};

// An LF-only mail with no leading line break. In two-mail boxes the second mail starts at this
// string's size, with the "\n" that separates the two.
constexpr const char* kTextMail = "From a@b\nSubject: s\nContent-Type: text/plain\n\nbody\n";

struct CutCase {
    const char* name;
    std::string before;  ///< bytes of the mailbox before the mail's range
    std::string range;   ///< the mail's range as the index names it
    std::string written; ///< what the mail file must hold
};

TEST(MailExtract, CutDropsTheLeadingLineBreak)
{
    const std::string mail = kTextMail;
    // The range is cut by dropping a leading line break. CR LF, a lone LF, or CR with any byte
    // after it lose one or two bytes. A range at offset 0 that starts with text loses nothing, but
    // a lone "\r" still gives an empty mail.
    const CutCase cases[] = {
        {"first mail at offset 0 is whole", "", mail, mail},
        {"CR LF start loses both bytes", "x", "\r\n" + mail, mail},
        {"LF start loses one byte", "x", "\n" + mail, mail},
        {"CR and any byte lose both", "x", "\rZ" + mail, mail},
        {"a lone CR leaves an empty mail", "", "\r", ""},
        {"an empty range gives an empty file", "x", "", ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.before + c.range + "tail";
        // Offsets {before, before + range, end}: mail 0 is exactly the range and "tail" is mail 1,
        // so the range never reaches the file's end. For "CR LF start" that is {1, 1 + 2 + mail
        // size, total}.
        Mailbox box(bytes, {c.before.size(), c.before.size() + c.range.size(), bytes.size()});
        const std::wstring target = box.dir / L"1.eml";
        const MailWriteResult r = WriteMailAsEml(box.inHand, 0, target);
        EXPECT_TRUE(r.bWritten) << ToUtf8(r.strReason);
        EXPECT_EQ(ReadFileBytes(target), c.written);
        // An empty cut still creates the file, so "written" means the target exists, not that it
        // holds bytes.
        EXPECT_TRUE(FileExists(target));
    }
}

TEST(MailExtract, MboxMailsAreRepairedAndImmMailsWrittenByteForByte)
{
    // No text part at all: the mbox cut gets the repaired content type, the ".imm" cut stays as it is.
    const std::string mail = "Subject: s\r\nContent-Type: application/pdf\r\n\r\nxx\r\n";
    for (bool imm : {false, true}) {
        SCOPED_TRACE(imm ? "imm" : "mbox");
        Mailbox box(mail, {0, mail.size()}, imm);
        const std::wstring target = box.dir / L"1.eml";
        ASSERT_TRUE(WriteMailAsEml(box.inHand, 0, target).bWritten);
        // Only the mbox cut passes through FixContentType. The next check shows the fix really
        // changed this mail, so the equality is not trivially true.
        EXPECT_EQ(ReadFileBytes(target), imm ? mail : FixContentType(mail));
        if (!imm) {
            EXPECT_NE(ReadFileBytes(target), mail);
        }
    }
}

TEST(MailExtract, ImmMailNamingFilesIsRebuiltOrItsMarkersKeptForThePreview)
{
    const std::string mail = "MIME-Version: 1.0\r\nTo: Ann <ann@x.org>\r\nFrom: Bob <bob@y.org>\r\nSubject: Hi\r\n\r\n"
                             "Body\r\n[%ImFilePath%]--a.txt\r\n";
    Mailbox box(mail, {0, mail.size()}, true, L"box.imm");
    box.dir.Write(L"Attachments/a.txt", "hello");
    // The folder path ends with the separator, so the entry names collected from the markers are
    // joined straight onto it.
    box.reader.m_attachmentsFolder = box.dir.Path() + L"Attachments" + kPathSeparator;
    box.inHand.bHasAttachmentsFolder = true;

    const std::wstring saved = box.dir / L"1.eml";
    ASSERT_TRUE(WriteMailAsEml(box.inHand, 0, saved).bWritten);
    const std::string rebuilt = ReadFileBytes(saved);
    EXPECT_NE(rebuilt.find("multipart/mixed"), std::string::npos) << rebuilt;
    // The attachment's five bytes appear base64-encoded inside a multipart/mixed mail, so the
    // marker was turned into a part.
    EXPECT_NE(rebuilt.find("aGVsbG8="), std::string::npos);  // "hello"
    // Saving with the rebuild consumes or never fills the collected entries; only the preview call
    // below leaves them behind.
    EXPECT_TRUE(box.reader.m_attachmentEntries.empty());

    const std::wstring preview = box.dir / L"p.mht";
    // CollectOnly writes the mail byte for byte and only records the text after each
    // "[%ImFilePath%]" marker.
    ASSERT_TRUE(WriteMailAsEml(box.inHand, 0, preview, ImmMarkers::CollectOnly).bWritten);
    EXPECT_EQ(ReadFileBytes(preview), mail);
    EXPECT_EQ(box.reader.m_attachmentEntries, std::vector<std::wstring>{L"--a.txt"});

    // Without an "Attachments" folder the save cut is the mail as it stands.
    box.reader.m_attachmentEntries.clear();
    // With the folder flag off, the rebuild is skipped even though the reader still knows a folder
    // path.
    box.inHand.bHasAttachmentsFolder = false;
    ASSERT_TRUE(WriteMailAsEml(box.inHand, 0, saved).bWritten);
    EXPECT_EQ(ReadFileBytes(saved), mail);
}

TEST(MailExtract, ImmMailCopiedInPiecesIsRebuiltAsTheWholeMailIs)
{
    // What a rebuild of the mail cut whole gives, for mails with CR LF and LF line ends, files around the
    // base64 line (57 bytes) and the rebuild's read (57 * 16384 bytes), a missing file, and markers cut by the
    // end of a copy's piece. The mail is the second of its mailbox, so it begins with its line break.
    constexpr std::size_t kRead = 57 * 16384;
    // Sizes around one base64 line (57 bytes, 76 encoded) and around the rebuild's read size test
    // the encoders at every boundary, including empty and multi-read files.
    const std::size_t sizes[] = {0, 1, 56, 57, 58, 76, kRead - 1, kRead, kRead + 1, 2 * kRead + 5};
    struct Case {
        const char* name;
        const char* eol;
        std::size_t markerAt;  ///< where the first marker line begins in the mail; 0: right after the body
    };
    const Case cases[] = {
        {"crlf", "\r\n", 0},
        {"lf", "\n", 0},
        {"marker cut by a piece", "\r\n", kMailCutPiece - 7},
        {"entry cut by a piece", "\n", kMailCutPiece - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eol = c.eol;
        std::string mail = "MIME-Version: 1.0" + eol + "To: Ann <ann@x.org>" + eol + "From: Bob <bob@y.org>" + eol +
                           "Subject: Files" + eol + "Date: Tue, 5 Mar 2013 08:07:03 +0000" + eol + eol + "Body" + eol;
        if (c.markerAt > mail.size())
            mail += std::string(c.markerAt - mail.size() - eol.size(), 'b') + eol;
        for (std::size_t i = 0; i < std::size(sizes); ++i)
            mail += "[%ImFilePath%]--f" + std::to_string(i) + ".bin" + eol;
        mail += "[%ImFilePath%]missing.bin" + eol + "end" + eol;
        const std::string first = "MIME-Version: 1.0" + eol + "Subject: first" + eol + eol + "one" + eol;
        // The mail under test is mail 1, and its range starts with the eol that separates it from
        // the first mail. The cut must drop that eol before the rebuild, or the two results would
        // differ.
        Mailbox box(first + eol + mail, {0, first.size(), first.size() + eol.size() + mail.size()}, true, L"box.imm");
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            std::string bytes(sizes[i], '\0');
            for (std::size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = static_cast<char>((k * 131 + i) % 251);
            box.dir.Write(L"Attachments/f" + std::to_wstring(i) + L".bin", bytes);
        }
        const std::wstring folder = box.dir.Path() + L"Attachments" + kPathSeparator;
        box.reader.m_attachmentsFolder = folder;
        box.inHand.bHasAttachmentsFolder = true;

        // The rebuild of the mail as a whole-mail cut gives it.
        const std::wstring whole = box.dir.Write(L"whole.eml", mail);
        // Builds the reference: entries collected from the whole mail, then RebuildImmMail
        // rewrites whole.eml in place from them.
        ASSERT_EQ(box.reader.CollectImmAttachments(mail.data(), mail.size()), 1);
        ASSERT_TRUE(RebuildImmMail(whole, box.reader.m_attachmentEntries, folder));
        // Cleared so that the reference's entries cannot satisfy the empty check after the
        // piecewise save.
        box.reader.m_attachmentEntries.clear();

        const std::wstring saved = box.dir / L"2.eml";
        ASSERT_TRUE(WriteMailAsEml(box.inHand, 1, saved).bWritten);
        const std::string rebuilt = ReadFileBytes(saved);
        EXPECT_NE(rebuilt.find("multipart/mixed"), std::string::npos);
        // Boundary lines are removed from both sides before comparing, so only the parts and their
        // content have to match.
        EXPECT_TRUE(test::WithoutBoundaries(rebuilt) == test::WithoutBoundaries(ReadFileBytes(whole)))
            << rebuilt.size() << " bytes against " << ReadFileBytes(whole).size();
        EXPECT_TRUE(box.reader.m_attachmentEntries.empty());

        // The preview keeps the mail as it stands and its markers.
        ASSERT_TRUE(WriteMailAsEml(box.inHand, 1, box.dir / L"p.mht", ImmMarkers::CollectOnly).bWritten);
        EXPECT_TRUE(ReadFileBytes(box.dir / L"p.mht") == mail);
        // One entry per attachment file plus "missing.bin", whose file was never written: 10 + 1 =
        // 11.
        EXPECT_EQ(box.reader.m_attachmentEntries.size(), std::size(sizes) + 1);
        EXPECT_EQ(box.reader.m_attachmentEntries.back(), L"missing.bin");
        box.reader.m_attachmentEntries.clear();
    }
}

TEST(MailExtract, MailTheFileNoLongerHoldsIsReportedAndNotWritten)
{
    const std::string two = std::string(kTextMail) + "\nFrom c@d\nSubject: t\n\nsecond\n";
    // Offset of mail 1, which starts with the "\n" before "From c@d".
    const std::uint64_t second = std::string(kTextMail).size();
    struct Case {
        const char* name;
        std::vector<std::uint64_t> offsets;
        std::size_t index;
    };
    const Case cases[] = {
        {"index runs past the end of the file", {0, second, two.size() + 5000}, 1},
        {"offsets out of order", {0, second, second - 10}, 1},
        {"no such mail", {0, second, two.size()}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mailbox box(two, c.offsets);
        const std::wstring target = box.dir / L"2.eml";
        const MailWriteResult r = WriteMailAsEml(box.inHand, c.index, target);
        EXPECT_FALSE(r.bWritten);
        EXPECT_FALSE(r.strReason.empty());
        EXPECT_FALSE(FileExists(target));
        // The mail before it is still cut whole.
        ASSERT_TRUE(WriteMailAsEml(box.inHand, 0, box.dir / L"1.eml").bWritten);
        EXPECT_EQ(ReadFileBytes(box.dir / L"1.eml"), kTextMail);
    }
}

TEST(MailExtract, FileCutShorterAfterTheScanWritesNoZeroBytes)
{
    const std::string two = std::string(kTextMail) + "\nFrom c@d\nSubject: t\n\nsecond\n";
    Mailbox box(two, {0, std::string(kTextMail).size(), two.size()});
    // The file loses its last 4 bytes after the index was set, so mail 1's end now lies past the
    // file's end.
    std::filesystem::resize_file(ToFsPath(box.inHand.strPath), two.size() - 4);
    const std::wstring target = box.dir / L"2.eml";
    const MailWriteResult r = WriteMailAsEml(box.inHand, 1, target);
    EXPECT_FALSE(r.bWritten);
    EXPECT_NE(r.strReason.find(L"shorter"), std::wstring::npos) << ToUtf8(r.strReason);
    EXPECT_FALSE(FileExists(target));
    // The failure line, given the one-based mail number 2, names the mailbox path.
    EXPECT_NE(MailFailureLine(box.inHand.strPath, 2, r.strReason).find(box.inHand.strPath), std::wstring::npos);
}

TEST(MailExtract, TargetThatCannotBeCreatedIsReported)
{
    Mailbox box(kTextMail, {0, std::string(kTextMail).size()});
    // The parent folder does not exist, so creating the target fails and the reason must say why.
    const MailWriteResult r = WriteMailAsEml(box.inHand, 0, box.dir / L"no-such-folder/1.eml");
    EXPECT_FALSE(r.bWritten);
    EXPECT_FALSE(r.strReason.empty());
}

class MailLoop : public ::testing::Test {
protected:
    // The loop keeps going only while the busy flag is set; a test stops it by clearing the flag,
    // as StopEnds does.
    void SetUp() override { ProcessBusyFlag().Set(1); }
    void TearDown() override { ProcessBusyFlag().Set(0); }
};

TEST_F(MailLoop, CountsAndNumbersFromOne)
{
    struct Case {
        std::vector<std::uint64_t> offsets;
        std::size_t count;
    };
    // n + 1 offsets make n mails; an empty index and a single offset both give zero mails.
    const Case cases[] = {{{}, 0}, {{0}, 0}, {{0, 10}, 1}, {{0, 4, 10}, 2}};
    for (const Case& c : cases) {
        CMboxFile reader;
        reader.m_offsets = c.offsets;
        CRecordingTarget target;
        std::vector<std::pair<std::size_t, std::size_t>> steps;
        // The callback gets the zero-based index and the one-based number of each mail, in order.
        const MailLoopResult r = RunMailLoop(reader, &target, [&](std::size_t i, std::size_t n) {
            steps.emplace_back(i, n);
        });
        EXPECT_EQ(r.nVisited, c.count);
        EXPECT_FALSE(r.bStopped);
        ASSERT_EQ(steps.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(steps[i], std::make_pair(i, i + 1));
        const auto messages = target.Messages();
        ASSERT_FALSE(messages.empty());
        // The progress range (0, count) comes first and the final position equals the count, even
        // when there are no mails.
        EXPECT_EQ(messages.front().msg, WM_SET_PROGRESS_RANGE);
        EXPECT_EQ(messages.front().wParam, 0u);
        EXPECT_EQ(messages.front().lParam, static_cast<LPARAM>(c.count));
        EXPECT_EQ(messages.back().msg, WM_SET_PROGRESS_POS);
        EXPECT_EQ(messages.back().wParam, c.count);
    }
    EXPECT_EQ(NumberedMailPath(L"/out/", 1, L".eml"), L"/out/1.eml");
    // Numbers are written without padding, so 140000 gives "140000.eml".
    EXPECT_EQ(NumberedMailPath(L"/out/", 140000, L".eml"), L"/out/140000.eml");
}

TEST_F(MailLoop, StopEndsAfterTheCurrentMailAndTheBarStillEndsAtTheCount)
{
    CMboxFile reader;
    // 101 offsets give 100 mails of 10 bytes each.
    for (std::uint64_t i = 0; i <= 100; ++i)
        reader.m_offsets.push_back(i * 10);
    CRecordingTarget target;
    const MailLoopResult r = RunMailLoop(reader, &target, [&](std::size_t, std::size_t n) {
        // Clearing the flag during mail 10 lets that mail finish, then ends the loop with 10
        // visited.
        if (n == 10)
            ProcessBusyFlag().Set(0);
    });
    EXPECT_TRUE(r.bStopped);
    EXPECT_EQ(r.nVisited, 10u);
    // The bar is still set to the full 100 after the stop.
    EXPECT_EQ(target.Params(WM_SET_PROGRESS_POS).back(), 100u);
}

TEST_F(MailLoop, LargeFolderSendsAboutAThousandPositions)
{
    CMboxFile reader;
    // 140001 offsets give 140000 one-byte mails.
    for (std::uint64_t i = 0; i <= 140000; ++i)
        reader.m_offsets.push_back(i);
    CRecordingTarget target;
    RunMailLoop(reader, &target, [](std::size_t, std::size_t) {});
    const auto positions = target.Params(WM_SET_PROGRESS_POS);
    // Between 1000 and 1002 positions, about one per 140 mails, in rising order.
    EXPECT_LE(positions.size(), 1002u);
    EXPECT_GE(positions.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

TEST(TempMailFile, DeletesOrGivesUpAfterFourAttempts)
{
    CJobDir dir;
    const std::wstring file = dir.Write(L"1.eml", "x");
    EXPECT_TRUE(DeleteTempMailFile(file));
    EXPECT_FALSE(FileExists(file));
    // A file that does not exist counts as deleted.
    EXPECT_TRUE(DeleteTempMailFile(dir / L"never-there.eml"));

    // A folder with a file in it cannot be deleted as a file: four attempts, three pauses of 100 ms.
    dir.Write(L"stuck.eml/inner", "x");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DeleteTempMailFile(dir / L"stuck.eml"));
    // The three 100 ms pauses between the four attempts take at least 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(FileExists(dir / L"stuck.eml"));
}

}  // namespace
}  // namespace vt
