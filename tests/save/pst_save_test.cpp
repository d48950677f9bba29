// The PST saves without a window: stores read back by readpst and pffexport, the folder chain, unique names,
// attaching to the profile, Stop, and failures that are reported.
#include "rdo/rdo_profile.h"
#include "rdo/rdo_session.h"
#include "save/pst_save.h"
#include "save/save_texts.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <new>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::ExpectedMail;
using test::Options;
using test::SessionSettings;

/// The reader's rows per folder (the folder path inside the store, below its top folder).
std::map<std::string, std::vector<std::vector<std::string>>> ReadPst(const fs::path& pst, const char* reader,
                                                                     const fs::path& work)
{
    // The reader writes what it extracts into work, so the folder must exist first. Callers give
    // each call its own folder so that two readers never mix their files.
    fs::create_directories(work);
    bool ok = false;
    // ReadOutputs runs the command line and splits its output into rows of fields; ok reports
    // whether the run succeeded.
    const auto rows = test::ReadOutputs(std::string(reader) + " " + test::Quote(pst) + " " + test::Quote(work), &ok);
    // said joins every field, cut to 2000 characters, only to show in a failure message what the
    // reader printed.
    std::string said;
    for (const auto& r : rows)
        for (const auto& f : r) said += f + " ";
    EXPECT_TRUE(ok) << reader << " " << pst << ": " << said.substr(0, 2000);
    std::map<std::string, std::vector<std::vector<std::string>>> byFolder;
    // Rows with fewer than five fields are dropped, since ExpectMails reads columns 0 to 4:
    // folder, subject, sender, date and attachments. A folder with no such rows gets no key.
    for (const auto& r : rows)
        if (r.size() >= 5)
            byFolder[r[0]].push_back(r);
    return byFolder;
}

/// The folder's rows hold exactly the first `count` mails of `mails` (by subject), each with its fields.
void ExpectMails(const std::vector<std::vector<std::string>>& rows, const std::vector<ExpectedMail>& mails,
                 std::size_t count, const char* reader)
{
    // The count is checked first, so a missing or extra mail fails here rather than as an
    // unmatched subject. count must not exceed mails.size(), and the first count subjects must all
    // differ, or the map keeps only one of them.
    ASSERT_EQ(rows.size(), count) << reader;
    std::map<std::string, const ExpectedMail*> bySubject;
    for (std::size_t i = 0; i < count; ++i) bySubject[mails[i].subject] = &mails[i];
    for (const auto& r : rows) {
        // Each matched subject is erased, so a subject that appears in two rows fails this find
        // the second time.
        const auto it = bySubject.find(r[1]);
        ASSERT_NE(it, bySubject.end()) << reader << ": " << r[1];
        EXPECT_EQ(r[2], it->second->sender) << reader;
        // Dates are compared as text, against the decimal form of ExpectedMail::date.
        EXPECT_EQ(r[3], std::to_string(it->second->date)) << reader;
        EXPECT_EQ(r[4], it->second->attachments) << reader << ": " << r[1];
        bySubject.erase(it);
    }
}

/// The one folder key of `byFolder` that ends with `suffix`.
std::string FolderEndingWith(const std::map<std::string, std::vector<std::vector<std::string>>>& byFolder,
                             const std::string& suffix)
{
    // Keys are tried in map order and the first one with the suffix wins. With none, the empty
    // string comes back, and a caller that indexes folders with it gets an empty row list.
    for (const auto& [k, v] : byFolder)
        if (k.size() >= suffix.size() && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0)
            return k;
    return "";
}

// Two mailboxes are both named inbox, so the first store is INBOX.PST and the second takes the
// counter, 0INBOX.PST; 5 + 4 = 9 mails are saved.
TEST(PstSave, SeparatePstsPerMailboxReadBackByBothReaders)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    std::vector<ExpectedMail> a, b;
    bench.AddMbox("in/x/inbox", test::MakeMbox("x", 5, &a));
    bench.AddMbox("in/y/inbox", test::MakeMbox("y", 4, &b));  // the same name in another folder
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, SAVE_SEPARATE_PST), settings.Make());
    EXPECT_EQ(tally.saved, 9);
    EXPECT_EQ(tally.failed, 0);
    ASSERT_TRUE(fs::exists(out / "INBOX.PST"));
    ASSERT_TRUE(fs::exists(out / "0INBOX.PST"));
    // The closing text is the completed-at prefix plus the output folder with a trailing
    // separator. It must be the one message and also the last log line.
    const std::wstring closing = kLogSavingCompletedAt + FromFsPath(out) + kPathSeparator;
    ASSERT_EQ(bench.target.messages.size(), 1u);
    EXPECT_EQ(bench.target.messages[0], closing);
    EXPECT_EQ(bench.target.log.back(), closing);
    EXPECT_EQ(bench.target.log.front(), kLogSavingStarted);
    // One "Saving: <mailbox>[i/n]" line is logged per mail, 9 in all. log[1] is the first of the
    // five x mails, right after the started line.
    EXPECT_EQ(bench.target.CountStartingWith(L"Saving: inbox["), 9u);
    EXPECT_EQ(bench.target.log[1], L"Saving: inbox[1/5]");
    // The busy flag is back at 0 once the save returns.
    EXPECT_EQ(ProcessBusyFlag().Get(), 0);
    // The import workers' temporary mail files are gone with their folders.
    EXPECT_TRUE(fs::is_empty(ToFsPath(bench.runState.GetTempWorkFolder())));

    // Under either reader, each store must read back as one folder holding either the five x mails
    // or the four y mails.
    for (const char* reader : {"readpst", "pffexport"}) {
        const auto first = ReadPst(out / "INBOX.PST", reader, bench.dir / (std::string("r1") + reader));
        ASSERT_EQ(first.size(), 1u) << reader;
        ExpectMails(first.begin()->second, a, 5, reader);
        const auto second = ReadPst(out / "0INBOX.PST", reader, bench.dir / (std::string("r2") + reader));
        ASSERT_EQ(second.size(), 1u) << reader;
        ExpectMails(second.begin()->second, b, 4, reader);
    }
}

// Resultant.pst and 0Resultant.pst already exist, so the store takes 1Resultant.pst. The 8 bytes
// of "not ours" show the first file was left untouched. Both mailboxes are named inbox, so all 3 +
// 2 mails land in one folder.
TEST(PstSave, SinglePstTakesTheNextFreeNameAndSameNamesShareAFolder)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    std::vector<ExpectedMail> a, b;
    bench.AddMbox("in/x/inbox", test::MakeMbox("x", 3, &a));
    bench.AddMbox("in/y/inbox", test::MakeMbox("y", 2, &b));
    const fs::path out = bench.dir / "out";
    bench.dir.Write("out/Resultant.pst", "not ours");
    bench.dir.Write("out/0Resultant.pst", "not ours either");
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, SAVE_SINGLE_PST), settings.Make());
    EXPECT_EQ(tally.saved, 5);
    ASSERT_TRUE(fs::exists(out / "1Resultant.pst"));
    EXPECT_EQ(fs::file_size(out / "Resultant.pst"), 8u);  // left as it was
    const auto folders = ReadPst(out / "1Resultant.pst", "readpst", bench.dir / "r");
    ASSERT_EQ(folders.size(), 1u);
    std::vector<ExpectedMail> both = a;
    both.insert(both.end(), b.begin(), b.end());
    ExpectMails(folders.begin()->second, both, 5, "readpst");
}

// The third Options argument turns on the hierarchy. Each mailbox's chain is its path without the
// root: a path /d/in/l1/l2/inbox gives d/in/l1/l2/inbox. The folder holding that mailbox's mails
// must end with its chain.
TEST(PstSave, TheHierarchyOptionBuildsTheFolderChain)
{
    for (const int type : {SAVE_SEPARATE_PST, SAVE_SINGLE_PST}) {
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        std::vector<ExpectedMail> a, b;
        const fs::path p1 = bench.AddMbox("in/l1/l2/inbox", test::MakeMbox("deep", 3, &a));
        const fs::path p2 = bench.AddMbox("in/other/inbox", test::MakeMbox("other", 2, &b));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        EXPECT_EQ(SaveThreadProc(bench.Context(), Options(out, type, true), settings.Make()).saved, 5);
        const std::string chain1 = p1.relative_path().string();
        const std::string chain2 = p2.relative_path().string();
        std::map<std::string, std::vector<std::vector<std::string>>> folders;
        // Whichever stores the type made are read: the separate type gives INBOX.PST and
        // 0INBOX.PST, the single type Resultant.pst.
        for (const char* pst : {"INBOX.PST", "0INBOX.PST", "Resultant.pst"}) {
            if (!fs::exists(out / pst))
                continue;
            for (auto& [k, v] : ReadPst(out / pst, "pffexport", bench.dir / (std::string("r") + pst)))
                folders[k].insert(folders[k].end(), v.begin(), v.end());
        }
        // Only folders with mail rows become keys, so the folders of the chain above each mailbox
        // are not counted. That leaves two keys, one per mailbox.
        ASSERT_EQ(folders.size(), 2u);
        const std::string f1 = FolderEndingWith(folders, chain1);
        const std::string f2 = FolderEndingWith(folders, chain2);
        ASSERT_FALSE(f1.empty()) << chain1;
        ASSERT_FALSE(f2.empty()) << chain2;
        ExpectMails(folders[f1], a, 3, "pffexport");
        ExpectMails(folders[f2], b, 2, "pffexport");
    }
}

// The fourth Options argument asks for attaching. The profile's stores are read back from the
// settings file in mailbox order. Each is named as its mailbox upper-cased with .PST added.
TEST(PstSave, AttachingAddsEachPstToTheProfileOnlyWhenAskedFor)
{
    for (const bool attach : {false, true}) {
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        bench.AddMbox("in/a.mbox", test::MakeMbox("a", 2));
        bench.AddMbox("in/b.mbox", test::MakeMbox("b", 2));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        SaveThreadProc(bench.Context(), Options(out, SAVE_SEPARATE_PST, false, attach), settings.Make());
        const auto stores = rdo::CProfileSettings(settings.path).GetStores(rdo::kDefaultProfileName);
        if (!attach) {
            EXPECT_TRUE(stores.empty());
            continue;
        }
        ASSERT_EQ(stores.size(), 2u);
        EXPECT_EQ(stores[0].path, FromFsPath(out / "A.MBOX.PST"));
        EXPECT_EQ(stores[1].path, FromFsPath(out / "B.MBOX.PST"));
        EXPECT_EQ(stores[0].displayName, kPstDisplayName);
    }
}

// Clearing the busy flag as mail 3 of two.mbox is logged stops the save. That mail is still saved,
// so 4 + 3 are saved, and of the 4 + 30 + 5 mails, 39 - 7 = 32 count as stopped.
TEST(PstSave, StopDuringTheSecondOfThreeFoldersKeepsValidStores)
{
    for (const int type : {SAVE_SEPARATE_PST, SAVE_SINGLE_PST}) {
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        std::vector<ExpectedMail> a, b;
        bench.AddMbox("in/one.mbox", test::MakeMbox("one", 4, &a));
        bench.AddMbox("in/two.mbox", test::MakeMbox("two", 30, &b));
        bench.AddMbox("in/three.mbox", test::MakeMbox("three", 5));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        bench.target.onLog = [&](const std::wstring& line) {
            if (line == L"Saving: two.mbox[3/30]")
                ProcessBusyFlag().Set(0);
        };
        const SaveTally tally =
            SaveThreadProc(bench.Context(), Options(out, type, false, true), settings.Make());
        EXPECT_EQ(tally.saved, 4 + 3);
        EXPECT_EQ(tally.stopped, 39 - 7);
        // The stop line follows the closing text after a line break, and is also the last log
        // line.
        EXPECT_EQ(bench.target.messages.at(0), kLogSavingCompletedAt + FromFsPath(out) + kPathSeparator +
                                                   L"\nThe save was stopped: 32 mails were not saved.");
        EXPECT_EQ(bench.target.log.back(), L"The save was stopped: 32 mails were not saved.");
        EXPECT_EQ(bench.target.CountStartingWith(L"Saving: two.mbox["), 3u);
        EXPECT_EQ(bench.target.CountStartingWith(L"Saving: three.mbox["), 0u);
        std::map<std::string, std::vector<std::vector<std::string>>> folders;
        // The separate type made stores only for the first two mailboxes; three.mbox never
        // started, so its store must not exist.
        const std::vector<std::string> psts = type == SAVE_SINGLE_PST
                                                  ? std::vector<std::string>{"Resultant.pst"}
                                                  : std::vector<std::string>{"ONE.MBOX.PST", "TWO.MBOX.PST"};
        EXPECT_EQ(fs::exists(out / "THREE.MBOX.PST"), false);
        for (const auto& pst : psts)
            for (auto& [k, v] : ReadPst(out / pst, "pffexport", bench.dir / ("r" + pst)))
                folders[k].insert(folders[k].end(), v.begin(), v.end());
        ExpectMails(folders[FolderEndingWith(folders, "one.mbox")], a, 4, "pffexport");
        ExpectMails(folders[FolderEndingWith(folders, "two.mbox")], b, 3, "pffexport");
        // The stopped PST is still added to the profile.
        EXPECT_EQ(rdo::CProfileSettings(settings.path).GetStores(rdo::kDefaultProfileName).size(), psts.size());
    }
}

TEST(PstSave, AnErrorThatEscapesTheSaveEndsItWithTheStoreClosedAndTheMailsCounted)
{
    // Two mailboxes; the save throws as it moves to mail 3 of the second one (an allocation failure, say).
    for (const int type : {SAVE_SEPARATE_PST, SAVE_SINGLE_PST}) {
        SCOPED_TRACE(type);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        std::vector<ExpectedMail> a, b;
        bench.AddMbox("in/one.mbox", test::MakeMbox("one", 3, &a));
        const std::wstring second = FromFsPath(bench.AddMbox("in/two.mbox", test::MakeMbox("two", 6, &b)));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        // inSecond turns true on the first log line naming two.mbox and stays true. From then on
        // the progress callback throws at position 2, so the error leaves the save from inside a
        // progress report.
        bool inSecond = false;
        bench.target.onLog = [&](const std::wstring& line) { inSecond = inSecond || line.find(L"two.mbox[") != line.npos; };
        bench.target.onProgress = [&](std::intptr_t pos) {
            if (inSecond && pos == 2)
                throw std::bad_alloc();
        };
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, type), settings.Make());
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
        // Mails 1 and 2 of two.mbox are saved before the throw, and mails 3 to 6, four of them,
        // count as failed. The log names mail 3 once, with the error's text.
        EXPECT_EQ(tally.saved, 3 + 2);
        EXPECT_EQ(tally.failed, 4);
        EXPECT_EQ(bench.target.CountStartingWith(L"Mail 3 of " + second +
                                                 L" was not processed: the save ended on an unexpected error: "
                                                 L"not enough memory"),
                  1u);
        const std::wstring closing = kLogSavingCompletedAt + FromFsPath(out) + kPathSeparator;
        ASSERT_EQ(bench.target.messages.size(), 1u);
        // The closing message adds the failed count, and there is still only one message.
        EXPECT_EQ(bench.target.messages[0], closing + L"\n4 mails were not saved; the log names them.");
        // The stores hold every mail reported saved.
        const std::vector<std::string> psts = type == SAVE_SINGLE_PST
                                                  ? std::vector<std::string>{"Resultant.pst"}
                                                  : std::vector<std::string>{"ONE.MBOX.PST", "TWO.MBOX.PST"};
        // Both readers must find exactly the saved mails: all three from one.mbox and the first
        // two from two.mbox.
        for (const char* reader : {"readpst", "pffexport"}) {
            std::map<std::string, std::vector<std::vector<std::string>>> folders;
            for (const auto& pst : psts)
                for (auto& [k, v] : ReadPst(out / pst, reader, bench.dir / (std::string(reader) + pst)))
                    folders[k].insert(folders[k].end(), v.begin(), v.end());
            ExpectMails(folders[FolderEndingWith(folders, "one.mbox")], a, 3, reader);
            ExpectMails(folders[FolderEndingWith(folders, "two.mbox")], b, 2, reader);
        }
    }
}

TEST(PstSave, AStoreThatCannotBeCreatedIsReported)
{
    for (const int type : {SAVE_SEPARATE_PST, SAVE_SINGLE_PST}) {
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        bench.AddMbox("in/one.mbox", test::MakeMbox("one", 3));
        bench.AddMbox("in/two.mbox", test::MakeMbox("two", 2));
        // A read-only tmpfs lets no store be made; the test is skipped where the mount cannot be
        // made.
        test::TmpfsMount ro(bench.dir / "ro", "ro,size=1m");
        if (!ro.mounted)
            GTEST_SKIP() << "a read-only tmpfs cannot be mounted here (needs root)";
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(ro.path, type), settings.Make());
        // Every mail fails, 3 + 2 of them, and each mailbox is named in one range line. No Saving
        // line appears, since no mail is written.
        EXPECT_EQ(tally.saved, 0);
        EXPECT_EQ(tally.failed, 5);
        EXPECT_EQ(bench.target.CountStartingWith(L"Mails 1 to 3 of " + FromFsPath(bench.dir / "in/one.mbox") +
                                                 L" were not processed: the PST file cannot be created"), 1u);
        EXPECT_EQ(bench.target.CountStartingWith(L"Mails 1 to 2 of " + FromFsPath(bench.dir / "in/two.mbox") +
                                                 L" were not processed: the PST file cannot be created"), 1u);
        EXPECT_EQ(bench.target.CountStartingWith(kLogSaving), 0u);
        // Here the folder text comes from ro.path.wstring() rather than FromFsPath.
        const std::wstring expected = kLogSavingCompletedAt + ro.path.wstring() + kPathSeparator +
                                      L"\n5 mails were not saved; the log names them.";
        EXPECT_EQ(bench.target.messages.at(0), expected);
    }
}

TEST(PstSave, AFullDiskEndsWithAReadableStoreAndCountsWhatIsMissing)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    std::vector<ExpectedMail> mails;
    // Sixty mails of about 100 KiB each cannot fit on the 2 MiB tmpfs below.
    bench.AddMbox("in/big.mbox", test::MakeMbox("big", 60, &mails, 100 * 1024));  // about 6 MiB
    test::TmpfsMount full(bench.dir / "full", "size=2m");
    if (!full.mounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(full.path, SAVE_SINGLE_PST), settings.Make());
    EXPECT_GT(tally.failed, 0);
    // How many mails fit depends on the store's overhead, so only the sum saved + failed = 60 is
    // pinned.
    EXPECT_EQ(tally.saved + tally.failed, 60);
    EXPECT_NE(bench.target.messages.at(0).find(std::to_wstring(tally.failed) + L" mails were not saved"),
              std::wstring::npos);
    // The last log line starts with the closing text and also carries the not-saved count.
    EXPECT_EQ(bench.target.log.back().find(kLogSavingCompletedAt), 0u);
    EXPECT_NE(bench.target.log.back().find(L"mails were not saved"), std::wstring::npos);
    // The store's tables reach the file when it is closed; a disk that fills up before leaves the store as it
    // last was complete: still readable, holding exactly the mails counted as saved.
    ASSERT_TRUE(fs::exists(full.path / "Resultant.pst"));
    // The rows of every folder, added up, must equal the saved count.
    const auto folders = ReadPst(full.path / "Resultant.pst", "readpst", bench.dir / "r");
    std::size_t n = 0;
    for (const auto& [k, v] : folders) n += v.size();
    EXPECT_EQ(n, static_cast<std::size_t>(tally.saved));
}

TEST(PstSave, AFullDiskKeepsWhatTheStoreCommittedAndNamesEveryMailNotSaved)
{
    // Checkpoints every 256 KiB, so that the small disk holds some of them before it fills up.
    pst::StoreLimits limits;
    // 256u << 10 is 262144 bytes.
    limits.checkpointBytes = 256u << 10;
    for (const int type : {SAVE_SEPARATE_PST, SAVE_SINGLE_PST}) {
        SCOPED_TRACE(type == SAVE_SINGLE_PST ? "single" : "separate");
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini", limits);
        std::vector<ExpectedMail> one, big;
        bench.AddMbox("in/one.mbox", test::MakeMbox("one", 5, &one, 40 * 1024));
        bench.AddMbox("in/big.mbox", test::MakeMbox("big", 60, &big, 100 * 1024));  // about 6 MiB
        bench.AddMbox("in/three.mbox", test::MakeMbox("three", 4));
        const std::wstring bigPath = FromFsPath(bench.dir / "in/big.mbox");
        test::TmpfsMount full(bench.dir / "full", "size=2m");
        if (!full.mounted)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root or mount rights)";
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(full.path, type), settings.Make());
        // There are 5 + 60 + 4 = 69 mails in all, and every one is either saved or failed.
        EXPECT_EQ(tally.saved + tally.failed, 5 + 60 + 4);
        ASSERT_GT(tally.failed, 0);
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);

        // The first mail the disk refused is named with the system's reason; the rest of its mailbox in one
        // line, and every mail not saved is in some line.
        std::size_t first = 0;
        // Looks for the first log line about a mail of big.mbox that was not processed.
        while (first < bench.target.log.size() &&
               bench.target.log[first].find(L" of " + bigPath + L" was not processed: ") == std::wstring::npos)
            ++first;
        ASSERT_LT(first, bench.target.log.size());
        EXPECT_NE(bench.target.log[first].find(L"no space left on the device"), std::wstring::npos)
            << bench.target.log[first];
        // Unless that mail was the last one, mail 60, the next line must be a "Mails a to b" range
        // for the rest of big.mbox.
        if (first + 1 < bench.target.log.size() && bench.target.log[first].find(L"Mail 60 ") != 0) {
            EXPECT_EQ(bench.target.log[first + 1].find(L"Mails "), 0u) << bench.target.log[first + 1];
        }
        std::int64_t named = 0;
        for (const auto& line : bench.target.log) {
            std::int64_t a = 0, b = 0;
            wchar_t tail[8] = {};
            // swscanf returns 3 only when both numbers and a character after "of" are read, so
            // "Mails 12 to 60 of ..." adds 49. A line naming one mail adds 1. The sum must equal
            // tally.failed.
            if (std::swscanf(line.c_str(), L"Mails %lld to %lld of%1ls", &a, &b, tail) == 3)
                named += b - a + 1;
            else if (line.find(L"Mail ") == 0 && line.find(L" was not processed: ") != std::wstring::npos)
                named += 1;
        }
        EXPECT_EQ(named, tally.failed);
        // Searching for "<n> mail" matches both the singular and the plural wording.
        EXPECT_NE(bench.target.messages.at(0).find(std::to_wstring(tally.failed) + L" mail"), std::wstring::npos);
        EXPECT_NE(bench.target.log.back().find(L"not saved"), std::wstring::npos);

        // What is left is a sound store holding exactly the mails counted as saved, first ones first, intact.
        const std::vector<std::string> psts =
            type == SAVE_SINGLE_PST ? std::vector<std::string>{"Resultant.pst"}
                                    : std::vector<std::string>{"ONE.MBOX.PST", "BIG.MBOX.PST", "THREE.MBOX.PST"};
        for (const char* reader : {"readpst", "pffexport"}) {
            std::map<std::string, std::vector<std::vector<std::string>>> folders;
            for (const auto& pst : psts) {
                // A store that does not exist is skipped; each one that does must give an empty
                // VerifyPstFile result.
                if (!fs::exists(full.path / pst))
                    continue;
                EXPECT_TRUE(pst::VerifyPstFile(FromFsPath(full.path / pst)).empty()) << pst;
                for (auto& [k, v] : ReadPst(full.path / pst, reader, bench.dir / (std::string(reader) + pst)))
                    folders[k].insert(folders[k].end(), v.begin(), v.end());
            }
            std::size_t n = 0;
            for (const auto& [k, v] : folders) n += v.size();
            EXPECT_EQ(n, static_cast<std::size_t>(tally.saved)) << reader;
            // The rows found for a mailbox must be the first of its mails, as many as were read,
            // since ExpectMails checks them against that many leading entries of the list. A
            // mailbox with no folder is skipped.
            if (folders.count(FolderEndingWith(folders, "one.mbox")))
                ExpectMails(folders[FolderEndingWith(folders, "one.mbox")], one,
                            folders[FolderEndingWith(folders, "one.mbox")].size(), reader);
            if (folders.count(FolderEndingWith(folders, "big.mbox")))
                ExpectMails(folders[FolderEndingWith(folders, "big.mbox")], big,
                            folders[FolderEndingWith(folders, "big.mbox")].size(), reader);
        }
    }
}

TEST(PstSave, TypesWithoutAnEngineAreRefusedWithALogLine)
{
    // Neither type value has an engine. The save is refused with one "Saving as" line and a
    // message saying nothing was saved, the output folder stays empty, and the busy flag is back
    // at 0.
    for (const int type : {0, 99}) {
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        bench.AddMbox("in/one.mbox", test::MakeMbox("one", 2));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, type), settings.Make());
        EXPECT_TRUE(tally.refused);
        EXPECT_EQ(bench.target.CountStartingWith(L"Saving as "), 1u);
        EXPECT_NE(bench.target.messages.at(0).find(L"Nothing was saved"), std::wstring::npos);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
    }
}

}  // namespace
}  // namespace vt
