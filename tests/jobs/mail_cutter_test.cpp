// The one cutter: mails of a mailbox that changed after its scan are refused, never cut at the old offsets.
#include "job_test_util.h"

#include "jobs/job_texts.h"
#include "jobs/mail_cutter.h"
#include "mailbox/mbox_file.h"
#include "os/busy_flag.h"

#include <filesystem>
#include <fstream>

namespace vt {
namespace {

using test::CJobDir;

/// Mail i of a generated mailbox: lines of a length of their own, so that no two mails are equally long.
std::string MboxMail(int i, const char* eol)
{
    std::string m = "From s" + std::to_string(i) + "@example.com Mon Jan  1 10:00:00 2024" + eol;
    m += "From: <s" + std::to_string(i) + "@example.com>" + eol + "Subject: Mail " + std::to_string(i) + " here" +
         eol + "MIME-Version: 1.0" + eol + "Content-Type: text/plain" + eol + eol;
    for (int k = 0; k < 3 + (i * 7) % 11; ++k)
        m += std::string(10 + (i * 13 + k * 5) % 60, static_cast<char>('a' + (i + k) % 26)) + eol;
    return m;
}

/// An ".imm" mail: "From:", "To:" and "Subject:" before "MIME-Version: 1.0" (CR LF lines), or after it.
std::string ImmMail(int i)
{
    const std::string fields = "From: <s" + std::to_string(i) + "@example.com>\r\nTo: <r@example.com>\r\nSubject: Mail " +
                               std::to_string(i) + " here\r\n";
    std::string m = i % 2 ? fields + "MIME-Version: 1.0\r\n" : "MIME-Version: 1.0\r\n" + fields;
    m += "Content-Type: text/plain\r\n\r\n";
    for (int k = 0; k < 2 + (i * 5) % 7; ++k)
        m += std::string(12 + (i * 11 + k * 3) % 50, static_cast<char>('a' + (i + k) % 26)) + "\r\n";
    return m;
}

struct Generated {
    std::string bytes;
    std::vector<std::size_t> starts;  ///< where each mail's own text begins
};

Generated Join(int count, const std::function<std::string(int)>& mail, const char* separator)
{
    Generated g;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            g.bytes += separator;
        g.starts.push_back(g.bytes.size());
        g.bytes += mail(i);
    }
    return g;
}

/// A scanned mailbox, the bytes of each mail as cut before any change, and ways to change the file.
struct Scanned {
    CJobDir dir;
    std::wstring path;
    CMboxFile reader;
    std::vector<std::string> mails;

    Scanned(const std::string& bytes, bool imm)
    {
        path = dir.Write(imm ? L"box.imm" : L"box.mbox", bytes);
        EXPECT_EQ(reader.OpenMailbox(path), 1);
        ProcessBusyFlag().Set(1);
        imm ? reader.BuildImmIndex(path) : reader.BuildMboxIndex();
        ProcessBusyFlag().Set(0);
        for (std::size_t i = 0; i + 1 < reader.m_offsets.size(); ++i) {
            std::string cut;
            std::wstring reason;
            EXPECT_TRUE(CutMailBytes(reader, i, cut, reason)) << i << " " << ToUtf8(reason);
            mails.push_back(cut);
        }
    }
    /// Rewrites the file in place (the reader's descriptor sees the new bytes), as a mail client compacting it.
    void Rewrite(const std::string& bytes)
    {
        {
            std::fstream f(ToFsPath(path), std::ios::in | std::ios::out | std::ios::binary);
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::filesystem::resize_file(ToFsPath(path), bytes.size());
    }
    /// Cuts every mail: each must be the mail it was before the change, or be refused as changed. The numbers
    /// (from 1) of the refused ones, and their reasons.
    std::vector<std::pair<std::size_t, std::wstring>> CutAll()
    {
        std::vector<std::pair<std::size_t, std::wstring>> refused;
        for (std::size_t i = 0; i < mails.size(); ++i) {
            std::string cut;
            std::wstring why;
            if (CutMailBytes(reader, i, cut, why)) {
                EXPECT_EQ(cut, mails[i]) << "mail " << i + 1 << " is not the mail it was";
            } else {
                EXPECT_EQ(why.rfind(kReasonMailboxChanged, 0), 0u) << i + 1 << " " << ToUtf8(why);
                EXPECT_TRUE(cut.empty());
                refused.emplace_back(i + 1, why);
            }
        }
        return refused;
    }
};

struct Shape {
    const char* name;
    bool imm;
    Generated generated;
    std::size_t separator;  ///< bytes between one mail's text and the next
};

std::vector<Shape> Shapes()
{
    return {
        {"mbox CR LF", false, Join(60, [](int i) { return MboxMail(i, "\r\n"); }, "\r\n"), 2},
        {"mbox LF", false, Join(60, [](int i) { return MboxMail(i, "\n"); }, "\n"), 1},
        {"imm", true, Join(60, ImmMail, ""), 0},
    };
}

TEST(MailCutter, AnUnchangedMailboxGivesEveryMailAndAMailClientsCompactionNone)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Scanned box(shape.generated.bytes, shape.imm);
        ASSERT_EQ(box.mails.size(), 60u);
        EXPECT_TRUE(box.CutAll().empty());

        // Mail 1 removed, the others moved up over it, the file cut to its new length: no mail is where the
        // index says any more. The last ones lie past the new end, the others' bounds no longer hold.
        box.Rewrite(shape.generated.bytes.substr(shape.generated.starts[1]));
        const auto refused = box.CutAll();
        EXPECT_EQ(refused.size(), 60u);
        EXPECT_EQ(refused.front().second, kReasonMailboxChanged);
        EXPECT_EQ(refused.back().second, kReasonMailboxShorter);
    }
}

TEST(MailCutter, ARewriteOfTheSameSizeRefusesTheMailsItMovedAsASnapshotLoadSeesThem)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const std::string& bytes = shape.generated.bytes;
        const std::vector<std::size_t>& starts = shape.generated.starts;
        Scanned box(bytes, shape.imm);
        // The snapshot load: the stored offsets on a reader opened anew, with the rule that found them.
        CMboxFile loaded;
        ASSERT_EQ(loaded.OpenMailbox(box.path), 1);
        loaded.m_offsets = box.reader.m_offsets;
        loaded.m_indexFormat = shape.imm ? MailboxFormat::Imm : MailboxFormat::Mbox;

        // Mails 10 and 11 change places: the file keeps its size, mails 1 to 9 and 12 on stay where they were.
        const std::size_t sep = shape.separator;
        const std::string ten = bytes.substr(starts[9], starts[10] - sep - starts[9]);
        const std::string eleven = bytes.substr(starts[10], starts[11] - sep - starts[10]);
        std::string swapped = bytes;
        swapped.replace(starts[9], ten.size() + sep + eleven.size(),
                        eleven + bytes.substr(starts[10] - sep, sep) + ten);
        ASSERT_EQ(swapped.size(), bytes.size());
        box.Rewrite(swapped);
        // Mails 10 and 11 are refused; so is mail 9 of the ".imm" file, where mail 10 began at mail 9's last
        // line feed (its "MIME-Version: 1.0" line came first) and mail 11, now there, begins after it.
        std::vector<std::size_t> refused;
        for (std::size_t i = 0; i < box.mails.size(); ++i) {
            std::string cut;
            std::wstring why;
            if (CutMailBytes(loaded, i, cut, why)) {
                EXPECT_EQ(cut, box.mails[i]) << i + 1;
            } else {
                EXPECT_EQ(why, kReasonMailboxChanged);
                refused.push_back(i + 1);
            }
        }
        const std::vector<std::size_t> expected =
            shape.imm ? std::vector<std::size_t>{9, 10, 11} : std::vector<std::size_t>{10, 11};
        EXPECT_EQ(refused, expected);
    }
}

TEST(MailCutter, AShrinkRefusesExactlyTheMailsPastTheNewEnd)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Scanned box(shape.generated.bytes, shape.imm);
        // Cut at the end of mail 40, and again near the end of mail 30.
        box.Rewrite(shape.generated.bytes.substr(0, box.reader.m_offsets[40]));
        auto refused = box.CutAll();
        ASSERT_EQ(refused.size(), 20u);
        EXPECT_EQ(refused.front(), std::make_pair(std::size_t{41}, std::wstring(kReasonMailboxShorter)));
        box.Rewrite(shape.generated.bytes.substr(0, box.reader.m_offsets[30] - 5));
        refused = box.CutAll();
        ASSERT_EQ(refused.size(), 31u);
        EXPECT_EQ(refused.front().first, 30u);
    }
}

TEST(MailCutter, MailsAddedAtTheEndLeaveEveryMailOfTheScan)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        // The first 30 (or 31) mails scanned, then the others appended by the mail client.
        for (std::size_t scanned : {30u, 31u}) {
            const std::string& all = shape.generated.bytes;
            Scanned box(all.substr(0, shape.generated.starts[scanned] - shape.separator), shape.imm);
            ASSERT_EQ(box.mails.size(), scanned);
            box.Rewrite(all);
            EXPECT_TRUE(box.CutAll().empty()) << scanned;
        }
    }
}

TEST(MailCutter, AMailboxReplacedByRenameIsCutFromTheFileTheReaderHolds)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Scanned box(shape.generated.bytes, shape.imm);
        // The compacted mailbox written beside it and renamed over it: the reader still holds the old file,
        // whose every mail is cut whole.
        const std::wstring fresh = box.dir.Write(L"fresh", shape.generated.bytes.substr(shape.generated.starts[1]));
        std::filesystem::rename(ToFsPath(fresh), ToFsPath(box.path));
        EXPECT_TRUE(box.CutAll().empty());
    }
}

TEST(MailCutter, AChangeWhileTheMailIsReadIsCaughtByTheSecondCheck)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        Scanned box(shape.generated.bytes, shape.imm);
        CMailCut cut(box.reader, 20);
        ASSERT_TRUE(cut.IsHeld());
        std::string half(static_cast<std::size_t>(cut.Length() / 2), '\0');
        ASSERT_TRUE(cut.Read(0, half.data(), half.size()));
        box.Rewrite(shape.generated.bytes.substr(shape.generated.starts[1]) + std::string(3000, 'x'));
        std::string rest(static_cast<std::size_t>(cut.Length()) - half.size(), '\0');
        EXPECT_TRUE(cut.Read(half.size(), rest.data(), rest.size()));
        EXPECT_FALSE(cut.Confirm());
        EXPECT_EQ(cut.Reason(), kReasonMailboxChanged);
        EXPECT_FALSE(cut.IsHeld());
    }
}

TEST(MailCutter, ACopyInPiecesGivesTheSameBytesAndNothingOfAChangedMailbox)
{
    Shape shape = Shapes()[2];
    Scanned box(shape.generated.bytes, true);
    for (std::size_t i = 0; i < box.mails.size(); ++i) {
        std::string copied;
        std::wstring why;
        EXPECT_EQ(CopyMail(box.reader, i, [&](const char* d, std::size_t n) { return copied.append(d, n), true; }, why),
                  MailCopy::Copied);
        EXPECT_EQ(copied, box.mails[i]);
    }
    box.Rewrite(shape.generated.bytes.substr(shape.generated.starts[1]));
    std::wstring why;
    EXPECT_EQ(CopyMail(box.reader, 5, [](const char*, std::size_t) { return true; }, why), MailCopy::NotHeld);
    EXPECT_EQ(why, kReasonMailboxChanged);
}

}  // namespace
}  // namespace vt
