// A mailbox compacted by a mail client in the middle of a save, for every save type: no output holds a wrong
// mail, and every mail not saved is named by its log line and counted.
#include "jobs/job_messages.h"
#include "jobs/job_texts.h"
#include "save/eml_save.h"
#include "save/pst_save.h"
#include "save/save_texts.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;

/// Mails of lengths of their own (no two neighbours alike), each with a subject no other one contains.
std::string VariedMbox(int count, std::vector<std::string>& subjects, std::vector<std::string>& texts)
{
    std::string out;
    for (int i = 1; i <= count; ++i) {
        subjects.push_back("Compacted mail " + std::to_string(i) + " here");
        std::string m = "From s" + std::to_string(i) + "@example.com Mon Jan  1 10:00:00 2024\r\n";
        m += "From: <s" + std::to_string(i) + "@example.com>\r\nTo: <r@example.com>\r\nSubject: " + subjects.back() +
             "\r\nDate: Mon, 01 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n";
        for (int k = 0; k < 2 + (i * 7) % 13; ++k)
            m += "line " + std::to_string(k) + " of mail " + std::to_string(i) + std::string((i * 31 + k) % 70, '.') +
                 "\r\n";
        if (i > 1)
            out += "\r\n";
        texts.push_back(m);
        out += m;
    }
    return out;
}

/// The mail count for the case; VT_COMPACTION_MAILS sets another one (for a larger run by hand).
int MailCount()
{
    const char* n = std::getenv("VT_COMPACTION_MAILS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 120;
}

struct CompactionRun {
    CSaveBench bench;
    std::string mbox;
    std::vector<std::string> subjects, texts;
    fs::path path, out;
    int count = MailCount();
    bool compacted = false;

    CompactionRun()
    {
        mbox = VariedMbox(count, subjects, texts);
        path = bench.AddMbox("in/box.mbox", mbox);
        out = bench.dir / "out";
        fs::create_directories(out);
    }
    /// Mail 1 removed by the mail client, the others moved up over it in place, the file cut shorter.
    void Compact()
    {
        if (compacted)
            return;
        compacted = true;
        const std::string rest = mbox.substr(texts[0].size() + 2);
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.write(rest.data(), static_cast<std::streamsize>(rest.size()));
        }
        fs::resize_file(path, rest.size());
    }
    /// Compacts the mailbox as soon as a log line contains `trigger`.
    void CompactAfter(const std::wstring& trigger)
    {
        bench.target.onLog = [this, trigger](const std::wstring& line) {
            if (line.find(trigger) != std::wstring::npos)
                Compact();
        };
    }
    /// The numbers of the mails the log names as not saved since the mailbox changed; every such line is the text.
    std::set<int> Refused() const
    {
        // "Mail <n> of <mailbox> was not processed: <reason>"
        static const std::wstring kMail = L"Mail ", kOf = L" of ", kNotProcessed = L" was not processed: ";
        std::set<int> refused;
        for (const auto& l : bench.target.log) {
            const std::size_t of = l.find(kOf);
            const std::size_t notProcessed = l.find(kNotProcessed);
            if (!l.starts_with(kMail) || of == std::wstring::npos || notProcessed == std::wstring::npos ||
                notProcessed < of)
                continue;
            const std::wstring number = l.substr(kMail.size(), of - kMail.size());
            if (number.empty() || number.find_first_not_of(L"0123456789") != std::wstring::npos)
                continue;
            EXPECT_EQ(l.substr(of + kOf.size(), notProcessed - of - kOf.size()), FromFsPath(path));
            EXPECT_TRUE(std::wstring_view(l).substr(notProcessed + kNotProcessed.size()).starts_with(
                kReasonMailboxChanged))
                << ToUtf8(l);
            refused.insert(std::stoi(number));
        }
        return refused;
    }
    void ExpectCounted(const SaveTally& tally, const std::set<int>& refused, std::size_t written) const
    {
        EXPECT_TRUE(compacted);
        EXPECT_EQ(tally.failed, static_cast<std::int64_t>(refused.size()));
        EXPECT_EQ(tally.saved + tally.failed, count);
        EXPECT_EQ(written, static_cast<std::size_t>(tally.saved));
        EXPECT_FALSE(refused.empty());
        std::printf("%d mails, compacted during the save: %zu written, %zu refused, 0 wrong\n", count, written,
                    refused.size());
    }
};

TEST(ChangedMailboxSave, EmlFilesOfACompactedMailboxAreTheirOwnMailsOrAbsent)
{
    CompactionRun run;
    run.CompactAfter(kLogSaving + FromFsPath(run.out / "box.mbox" / "20.eml"));
    const SaveTally tally = SaveEmlThreadProc(run.bench.Context(), EmlSaveOptions{FromFsPath(run.out), false});
    const std::set<int> refused = run.Refused();
    std::size_t written = 0;
    for (int n = 1; n <= run.count; ++n) {
        const fs::path file = run.out / "box.mbox" / (std::to_string(n) + ".eml");
        EXPECT_EQ(fs::exists(file), refused.count(n) == 0) << n;
        if (!fs::exists(file))
            continue;
        ++written;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        // Mail n as it stood: the CR LF before the next mail's "From " line belongs to neither mail.
        const std::string& own = run.texts[static_cast<std::size_t>(n) - 1];
        EXPECT_EQ(bytes, own) << n;
    }
    EXPECT_EQ(*refused.begin(), 21);
    run.ExpectCounted(tally, refused, written);
}

TEST(ChangedMailboxSave, PstItemsAndExportedFilesOfACompactedMailboxAreTheirOwnMails)
{
    struct Case {
        int type;
        const char* ext;  ///< nullptr: one PST
    };
    for (const Case c : {Case{SAVE_SEPARATE_PST, nullptr}, Case{SAVE_MSG, ".msg"}, Case{SAVE_RTF, ".rtf"},
                         Case{SAVE_HTML, ".html"}}) {
        SCOPED_TRACE(c.type);
        CompactionRun run;
        test::SessionSettings settings(run.bench.dir / "settings.ini");
        // The PST import logs "Saving: box.mbox[n/count]"; the file exports log the file's path.
        run.CompactAfter(c.ext ? kLogSaving + FromFsPath(run.out / "box.mbox" / (std::string("20") + c.ext))
                               : std::wstring(L"box.mbox[20/"));
        const SaveTally tally = SaveThreadProc(run.bench.Context(), test::Options(run.out, c.type), settings.Make());
        const std::set<int> refused = run.Refused();
        std::size_t written = 0;
        if (!c.ext) {
            fs::path pst;
            for (const auto& e : fs::directory_iterator(run.out))
                pst = e.path();  // the one store
            fs::create_directories(run.bench.dir / "r");
            bool ok = false;
            const auto rows =
                test::ReadOutputs("readpst " + test::Quote(pst) + " " + test::Quote(run.bench.dir / "r"), &ok);
            ASSERT_TRUE(ok);
            std::multiset<std::string> expected, got;
            for (int n = 1; n <= run.count; ++n)
                if (!refused.count(n))
                    expected.insert(run.subjects[static_cast<std::size_t>(n) - 1]);
            for (const auto& r : rows)
                got.insert(r.size() > 1 ? r[1] : "");  // folder, subject, ...
            EXPECT_EQ(got, expected);
            written = rows.size();
        } else {
            for (int n = 1; n <= run.count; ++n) {
                const fs::path file = run.out / "box.mbox" / (std::to_string(n) + c.ext);
                EXPECT_EQ(fs::exists(file), refused.count(n) == 0) << n;
                if (!fs::exists(file))
                    continue;
                ++written;
                std::ifstream in(file, std::ios::binary);
                std::string bytes(std::istreambuf_iterator<char>(in), {});
                if (std::string(c.ext) == ".msg") {
                    // The subject stream holds UTF-16LE text.
                    std::string wide;
                    for (char ch : run.subjects[static_cast<std::size_t>(n) - 1]) wide += std::string{ch, '\0'};
                    EXPECT_NE(bytes.find(wide), std::string::npos) << n;
                } else {
                    EXPECT_NE(bytes.find(run.subjects[static_cast<std::size_t>(n) - 1]), std::string::npos) << n;
                }
                for (int other = 1; other <= run.count; ++other) {
                    if (other != n && std::string(c.ext) != ".msg") {
                        EXPECT_EQ(bytes.find(run.subjects[static_cast<std::size_t>(other) - 1]), std::string::npos)
                            << n << " holds mail " << other;
                    }
                }
            }
        }
        EXPECT_FALSE(refused.count(20));
        run.ExpectCounted(tally, refused, written);
    }
}

}  // namespace
}  // namespace vt
