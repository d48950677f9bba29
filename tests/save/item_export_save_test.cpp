// The MSG, RTF and HTML saves without a window: numbered files read back by independent readers, the
// attachment folders byte for byte, the staging store's size and a fresh one per folder, the number a mail's
// temporary file and its export share, Stop, and failures that are reported.
#include "rdo/rdo_session.h"
#include "save/item_export_save.h"
#include "save/output_folders.h"
#include "save/pst_save.h"
#include "save/save_texts.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::ExpectedMail;
using test::Options;
using test::SessionSettings;

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists the entries directly inside folder, without recursing; a folder that does not exist gives
// an empty set.
std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

/// The text an independent reader finds in one export: the RFC 822 form of a ".msg" (msgconvert, or the
/// subject stream through olefile), the text of an ".rtf" (unrtf), the page of an ".html" as it stands.
std::string ReaderText(const fs::path& file, const std::string& ext)
{
    bool ok = false;
    std::string text;
    if (ext == ".msg") {
        // Standard error is thrown away. If msgconvert fails, the fallback prints only the subject
        // stream, decoded from UTF-16LE, so that text holds the subject alone.
        text = test::RunCommand("msgconvert --outfile - " + test::Quote(file) + " 2>/dev/null", &ok);
        if (!ok)
            text = test::RunCommand("python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                    "print(o.openstream('__substg1.0_0037001F').read().decode('utf-16-le'))\" " +
                                        test::Quote(file),
                                    &ok);
    } else if (ext == ".rtf") {
        text = test::RunCommand("unrtf --text " + test::Quote(file) + " 2>/dev/null", &ok);
    } else {
        // An .html export is already text and is searched as it is, without a reader.
        text = ReadAll(file);
        ok = true;
    }
    // A failed reader marks the test failed, but its text is still returned to the caller.
    EXPECT_TRUE(ok) << file;
    return text;
}

struct TypeCase {
    int type;
    const char* ext;
    // Whether the type also writes a "<mailbox>_Attachment" folder beside its numbered files.
    bool attachmentFiles;
};
constexpr TypeCase kTypes[] = {{SAVE_MSG, ".msg", false}, {SAVE_RTF, ".rtf", true}, {SAVE_HTML, ".html", true}};

TEST(ItemExportSave, EveryTypeWritesNumberedFilesAndTheAttachmentFolder)
{
    for (const TypeCase& tc : kTypes) {
        SCOPED_TRACE(tc.ext);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        std::vector<ExpectedMail> with, without;
        // Mails 3 and 6 of "with" carry attachments; "plain" has none (two mails).
        bench.AddMbox("in/with.mbox", test::MakeMbox("with", 6, &with));
        bench.AddMbox("in/plain.mbox", test::MakeMbox("plain", 2, &without));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, tc.type), settings.Make());
        EXPECT_EQ(tally.saved, 8);
        EXPECT_EQ(tally.failed, 0);
        ASSERT_EQ(bench.target.messages.size(), 1u);
        // Without failures, the only message is the completion text naming the output folder with
        // a trailing separator.
        EXPECT_EQ(bench.target.messages[0], kLogSavingCompletedAt + FromFsPath(out) + kPathSeparator);

        std::set<std::string> files;
        for (int n = 1; n <= 6; ++n) files.insert(std::to_string(n) + tc.ext);
        if (tc.attachmentFiles)
            files.insert("with.mbox_Attachment");
        EXPECT_EQ(NamesIn(out / "with.mbox"), files);
        EXPECT_EQ(NamesIn(out / "plain.mbox"), (std::set<std::string>{std::string("1") + tc.ext,
                                                                      std::string("2") + tc.ext}));
        for (int n = 1; n <= 6; ++n) {
            const std::string text = ReaderText(out / "with.mbox" / (std::to_string(n) + tc.ext), tc.ext);
            EXPECT_NE(text.find(with[n - 1].subject), std::string::npos) << n << tc.ext << "\n" << text;
            EXPECT_EQ(bench.target.CountStartingWith(
                          kLogSaving + FromFsPath(out / "with.mbox" / (std::to_string(n) + tc.ext))),
                      1u);
        }
        if (tc.attachmentFiles) {
            const fs::path atts = out / "with.mbox" / "with.mbox_Attachment";
            EXPECT_EQ(NamesIn(atts), (std::set<std::string>{"note3.txt", "note6.txt"}));
            for (int i : {3, 6}) {
                std::string payload;
                // Mail i's attachment is expected to be 20 + i copies of its line, byte for byte.
                for (int k = 0; k < 20 + i; ++k) payload += "attachment " + std::to_string(i) + " line\n";
                EXPECT_EQ(ReadAll(atts / ("note" + std::to_string(i) + ".txt")), payload);
            }
        }
        // The temporary mail files are gone with the workers' folders; the staging store stays.
        EXPECT_EQ(NamesIn(ToFsPath(bench.runState.GetTempWorkFolder())), (std::set<std::string>{"Tartmp.pst"}));
    }
}

TEST(ItemExportSave, SmallAndBigMailsArriveWholeAndNoHiddenExportIsLeft)
{
    // Small mails are exported into memory and written by the saving thread; a mail over 1 MiB is written by
    // its worker under a hidden name, then renamed.
    for (const TypeCase& tc : kTypes) {
        SCOPED_TRACE(tc.ext);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        std::vector<ExpectedMail> mails;
        // The three calls append to mails, so entries 0 to 4 are files 1 to 5, and the
        // 1,500,000-byte mail is number 3.
        std::string mbox = test::MakeMbox("small", 2, &mails) + "\r\n";
        mbox += test::MakeMbox("big", 1, &mails, 1500000) + "\r\n";
        mbox += test::MakeMbox("tail", 2, &mails);
        bench.AddMbox("in/mixed.mbox", mbox);
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, tc.type), settings.Make());
        EXPECT_EQ(tally.saved, 5);
        EXPECT_EQ(tally.failed, 0);
        std::set<std::string> files;
        for (int n = 1; n <= 5; ++n) files.insert(std::to_string(n) + tc.ext);
        // Set equality fails on any extra name, so an export left under a hidden name would show
        // up here.
        EXPECT_EQ(NamesIn(out / "mixed.mbox"), files);
        for (int n = 1; n <= 5; ++n) {
            const fs::path file = out / "mixed.mbox" / (std::to_string(n) + tc.ext);
            const std::string text = ReaderText(file, tc.ext);
            EXPECT_NE(text.find(mails[n - 1].subject), std::string::npos) << file;
            if (n == 3) {
                EXPECT_GT(fs::file_size(file), 1500000u);
            }
        }
    }
}

/// Two mails with an attachment of the same name.
std::string SameNamedAttachments()
{
    std::string out;
    for (int i = 1; i <= 2; ++i) {
        out += std::string(i > 1 ? "\r\n" : "") + "From a@example.com Mon Jan  1 10:00:00 2024\r\n";
        out += "From: a@example.com\r\nSubject: Same " + std::to_string(i) + "\r\nMIME-Version: 1.0\r\n";
        out += "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
        // The line end before the closing boundary belongs to the boundary, so each saved
        // attachment holds its text without it.
        out += "--b\r\nContent-Type: text/plain; name=\"report.txt\"\r\nContent-Disposition: attachment; "
               "filename=\"report.txt\"\r\n\r\ncontent of mail " + std::to_string(i) + "\r\n--b--\r\n";
    }
    return out;
}

TEST(ItemExportSave, SameNamedAttachmentsOfTwoMailsAreBothKept)
{
    for (const int type : {SAVE_RTF, SAVE_HTML}) {
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        bench.AddMbox("in/same.mbox", SameNamedAttachments());
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, type), settings.Make());
        EXPECT_EQ(tally.saved, 2);
        const fs::path atts = out / "same.mbox" / "same.mbox_Attachment";
        const std::set<std::string> names = NamesIn(atts);
        ASSERT_EQ(names.size(), 2u);
        std::set<std::string> contents;
        for (const auto& n : names) contents.insert(ReadAll(atts / n));
        EXPECT_EQ(contents, (std::set<std::string>{"content of mail 1", "content of mail 2"}));
        // One attachment keeps the plain name and the other is given a different one.
        EXPECT_EQ(names.count("report.txt"), 1u);
    }
}

TEST(ItemExportSave, AttachmentsOfAnEarlierSaveStayAndTheNumbersGoOn)
{
    // With the folder hierarchy a repeated save writes into the same folders.
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    const fs::path mbox = bench.AddMbox("in/same.mbox", SameNamedAttachments());
    const fs::path out = bench.dir / "out";
    fs::path folder = out;
    // Builds the folder from the same segments the hierarchy save uses, so the earlier files sit
    // where the new save will write.
    for (const auto& segment : HierarchySegments(FromFsPath(mbox))) folder /= ToFsPath(segment);
    const fs::path atts = folder / "same.mbox_Attachment";
    fs::create_directories(atts);
    std::ofstream(atts / "report.txt") << "earlier 1";
    std::ofstream(atts / "report (2).txt") << "earlier 2";
    PstSaveOptions options = Options(out, SAVE_RTF);
    options.hierarchy = true;
    const SaveTally tally = SaveThreadProc(bench.Context(), options, settings.Make());
    EXPECT_EQ(tally.saved, 2);
    // The new files go on from the highest existing number, (3) and (4), and the earlier files
    // keep their contents.
    EXPECT_EQ(NamesIn(atts), (std::set<std::string>{"report.txt", "report (2).txt", "report (3).txt", "report (4).txt"}));
    EXPECT_EQ(ReadAll(atts / "report.txt"), "earlier 1");
    EXPECT_EQ(ReadAll(atts / "report (2).txt"), "earlier 2");
    EXPECT_EQ(ReadAll(atts / "report (3).txt"), "content of mail 1");
    EXPECT_EQ(ReadAll(atts / "report (4).txt"), "content of mail 2");
}

TEST(ItemExportSave, TheStagingStoreStaysBoundedOverAFolderOfFiftyMails)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    std::vector<ExpectedMail> mails;
    bench.AddMbox("in/many.mbox", test::MakeMbox("many", 50, &mails, 400000));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    const fs::path staging = ToFsPath(bench.runState.GetTempWorkFolder() + kStagingStoreName);
    // 2u << 20 is 2 MiB.
    ItemExportOptions options{FromFsPath(out) + kPathSeparator, L".msg", false, 2u << 20};
    std::uintmax_t first = 0, largest = 0;
    // The store's size is sampled at every "Saving" line; first keeps the size seen at the first
    // mail.
    bench.target.onLog = [&](const std::wstring& line) {
        if (line.rfind(kLogSaving, 0) == 0) {
            largest = std::max(largest, fs::file_size(staging));
            if (first == 0)
                first = largest;
        }
    };
    auto session = settings.Make();
    SaveTally tally;
    // Clearing the busy flag is how Stop is signalled, so it is set before SaveFoldersAsFiles is
    // called directly and cleared after.
    ProcessBusyFlag().Set(1);
    SaveFoldersAsFiles(bench.Context(), options, session->Get(), tally);
    ProcessBusyFlag().Set(0);
    EXPECT_EQ(tally.saved, 50);
    EXPECT_EQ(tally.failed, 0);
    // 50 mails of 400 kB would grow a store that keeps the space of deleted mails by some 40 MB.
    EXPECT_LT(largest, first + (8u << 20)) << first << " " << largest;
    EXPECT_EQ(NamesIn(out / "many.mbox").size(), 50u);
    const std::string last = ReaderText(out / "many.mbox" / "50.msg", ".msg");
    EXPECT_NE(last.find(mails[49].subject), std::string::npos);
}

/// The first line of `file` that starts with "Subject: ", without that prefix.
std::string SubjectLine(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Subject: ", 0) == 0)
            return line.substr(9, line.find_last_not_of("\r") - 8);
    return {};
}

TEST(ItemExportSave, TheTemporaryMailFileAndTheExportFileShareTheMailsNumber)
{
    // Without workers the mails go one by one, so the third and fourth export attempts (the retry) are mail 3's;
    // with workers the mails are prepared ahead, each in a worker's folder.
    struct Case {
        unsigned threads;
        bool failingExport;
    };
    // The first case has no workers and a failing export; the second has two workers and no
    // failure.
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.threads);
        CSaveBench bench;
        std::vector<ExpectedMail> one, two;
        const fs::path first = bench.AddMbox("in/one.mbox", test::MakeMbox("one", 4, &one));
        bench.AddMbox("in/two.mbox", test::MakeMbox("two", 3, &two));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        // The export of mail 3 of the first mailbox fails (both attempts): its failure line names the same number.
        const std::wstring settingsPath = FromFsPath(bench.dir / "settings.ini");
        // Every session the factory makes counts its own ExportToFile calls and fails the 3rd and
        // 4th of them. The factory is reset after the save, so later tests get plain sessions.
        CRdoSession::SetFactory([settingsPath, c] {
            auto s = std::make_unique<rdo::RDOSession>(settingsPath);
            auto exports = std::make_shared<int>(0);
            if (c.failingExport)
                s->SetFailureHook([exports](std::string_view op) {
                    if (op != "ExportToFile")
                        return false;
                    ++*exports;
                    return *exports == 3 || *exports == 4;
                });
            return s;
        });
        const fs::path temp = ToFsPath(bench.runState.GetTempWorkFolder());
        // Each line about a mail is written while its temporary file is still there: a file of the line's number,
        // holding the mail the export holds.
        struct Seen {
            std::string line, tempSubject;
        };
        std::vector<Seen> seen;
        // Takes n from a path's file name before ".msg", or from the number after "Mail "; "Mail 3
        // of ..." gives "3". Every temporary n.eml found is added in, so a leftover file with the
        // same number from another mail makes the subject differ.
        bench.target.onLog = [&](const std::wstring& line) {
            if (line.rfind(kLogSaving, 0) != 0 && line.rfind(L"Mail ", 0) != 0)
                return;
            const std::string text = ToUtf8(line);
            const std::size_t dot = text.rfind(".msg");
            const std::string n = dot != std::string::npos
                                      ? text.substr(text.rfind('/') + 1, dot - text.rfind('/') - 1)
                                      : text.substr(5, text.find(' ', 5) - 5);
            Seen s{text, ""};
            for (const auto& e : fs::recursive_directory_iterator(temp))
                if (e.path().filename() == n + ".eml")
                    s.tempSubject += SubjectLine(e.path());
            seen.push_back(s);
        };
        auto session = std::make_unique<CRdoSession>();
        session->CreateDispatch();
        SaveJobContext ctx = bench.Context();
        // 0 workers means the mails are prepared one at a time on the saving thread.
        ctx.importThreads = c.threads;
        const SaveTally tally = SaveThreadProc(ctx, Options(out, SAVE_MSG), std::move(session));
        CRdoSession::SetFactory(nullptr);
        // 4 + 3 = 7 mails; in the failing case mail 3 is lost.
        EXPECT_EQ(tally.saved, c.failingExport ? 6 : 7);
        EXPECT_EQ(tally.failed, c.failingExport ? 1 : 0);
        const std::string o = out.string() + "/";
        const std::string failed = "Mail 3 of " + first.string() + " was not processed: the mail cannot be exported";
        const Seen expected[] = {
            {"Saving: " + o + "one.mbox/1.msg", one[0].subject},
            {"Saving: " + o + "one.mbox/2.msg", one[1].subject},
            {c.failingExport ? failed : "Saving: " + o + "one.mbox/3.msg", one[2].subject},
            {"Saving: " + o + "one.mbox/4.msg", one[3].subject},
            {"Saving: " + o + "two.mbox/1.msg", two[0].subject},  // n counts from 1 in every folder
            {"Saving: " + o + "two.mbox/2.msg", two[1].subject},
            {"Saving: " + o + "two.mbox/3.msg", two[2].subject},
        };
        ASSERT_EQ(seen.size(), std::size(expected));
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(seen[i].line);
            // Only a prefix is compared, because the failure line goes on with more text after it.
            EXPECT_EQ(seen[i].line.substr(0, expected[i].line.size()), expected[i].line);
            EXPECT_EQ(seen[i].tempSubject, expected[i].tempSubject);
            // Skipping "Saving: " (8 characters) leaves the export's path, and that file must hold
            // the same subject as the temporary file.
            if (seen[i].line.rfind("Saving: ", 0) == 0) {
                EXPECT_NE(ReaderText(fs::path(seen[i].line.substr(8)), ".msg").find(expected[i].tempSubject),
                          std::string::npos);
            }
        }
        EXPECT_EQ(fs::exists(out / "one.mbox" / "3.msg"), !c.failingExport);
        // Nothing is left of the temporary files and the exports written ahead.
        EXPECT_EQ(NamesIn(temp), (std::set<std::string>{"Tartmp.pst"}));
        // In the failing case mail 3 leaves no file, so three remain.
        EXPECT_EQ(NamesIn(out / "one.mbox").size(), c.failingExport ? 3u : 4u);
    }
}

TEST(ItemExportSave, ThreeFoldersEachGetAFreshStagingStoreAndEveryMailArrives)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    const char* const tags[] = {"alpha", "beta", "gamma"};
    std::vector<ExpectedMail> mails[3];
    std::uintmax_t folderBytes = 0;
    // folderBytes is the size of the largest input mailbox.
    for (int k = 0; k < 3; ++k)
        folderBytes = std::max<std::uintmax_t>(
            folderBytes, fs::file_size(bench.AddMbox(std::string("in/") + tags[k] + ".mbox",
                                                     test::MakeMbox(tags[k], 6, &mails[k], 300000))));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    const fs::path tmp = ToFsPath(bench.runState.GetTempWorkFolder());
    const fs::path staging = tmp / "Tartmp.pst";
    // At the first mail of each folder the staging file gets a second name, which keeps that file alive: a later
    // folder that reused the store would find its file the same as one of these.
    int folder = -1;
    std::vector<std::uintmax_t> startSize;
    std::uintmax_t largest = 0;
    bool sameStoreWithinFolder = true;
    bench.target.onLog = [&](const std::wstring& line) {
        if (line.ends_with(kLogFileSelectedForSaving)) {
            ++folder;
            return;
        }
        if (line.rfind(kLogSaving, 0) != 0)
            return;
        // The hard link made at a folder's first mail keeps that store file alive, so a later
        // store can never be the same file by chance reuse.
        const fs::path kept = bench.dir / ("store-" + std::to_string(folder) + ".pst");
        if (!fs::exists(kept)) {
            fs::create_hard_link(staging, kept);
            startSize.push_back(fs::file_size(staging));
        }
        sameStoreWithinFolder = sameStoreWithinFolder && fs::equivalent(staging, kept);
        largest = std::max(largest, fs::file_size(staging));
    };
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, SAVE_MSG), settings.Make());
    EXPECT_EQ(tally.saved, 18);
    EXPECT_EQ(tally.failed, 0);
    ASSERT_EQ(startSize.size(), 3u);
    EXPECT_TRUE(sameStoreWithinFolder);
    const fs::path kept[] = {bench.dir / "store-0.pst", bench.dir / "store-1.pst", bench.dir / "store-2.pst"};
    // The three links point to distinct files, so each folder was given a new store.
    EXPECT_FALSE(fs::equivalent(kept[0], kept[1]));
    EXPECT_FALSE(fs::equivalent(kept[1], kept[2]));
    EXPECT_FALSE(fs::equivalent(kept[0], kept[2]));
    // Every folder starts from a store as small as the first one's; none grows by more than one folder's mail.
    EXPECT_LE(startSize[1], startSize[0]);
    EXPECT_LE(startSize[2], startSize[0]);
    // Within a folder, the store may grow by less than the largest mailbox's size.
    EXPECT_LT(largest, startSize[0] + folderBytes) << startSize[0] << " " << largest << " " << folderBytes;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(tags[k]);
        const fs::path dir = out / (std::string(tags[k]) + ".mbox");
        EXPECT_EQ(NamesIn(dir).size(), 6u);
        for (int n = 1; n <= 6; ++n) {
            const std::string text = ReaderText(dir / (std::to_string(n) + ".msg"), ".msg");
            EXPECT_NE(text.find(mails[k][n - 1].subject), std::string::npos) << n;
            EXPECT_NE(text.find(mails[k][n - 1].sender), std::string::npos) << n;
            // Only mails with attachments are checked for their attachment's name in the text.
            if (!mails[k][n - 1].attachments.empty()) {
                EXPECT_NE(text.find("note" + std::to_string(n) + ".txt"), std::string::npos) << n;
            }
        }
    }
}

TEST(ItemExportSave, StopDuringTheSecondOfThreeFolders)
{
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    bench.AddMbox("in/one.mbox", test::MakeMbox("one", 4));
    bench.AddMbox("in/two.mbox", test::MakeMbox("two", 30));
    bench.AddMbox("in/three.mbox", test::MakeMbox("three", 5));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    const std::wstring third = kLogSaving + FromFsPath(out / "two.mbox" / "3.rtf");
    bench.target.onLog = [&](const std::wstring& line) {
        if (line == third)
            ProcessBusyFlag().Set(0);
    };
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, SAVE_RTF), settings.Make());
    // 4 + 30 + 5 = 39 mails are checked; 4 + 3 = 7 are saved, so 32 count as stopped.
    EXPECT_EQ(tally.saved, 4 + 3);
    EXPECT_EQ(tally.stopped, 39 - 7);
    // Only mails 1 to 3 remain, so nothing prepared ahead in the second folder is left behind.
    EXPECT_EQ(NamesIn(out / "two.mbox"), (std::set<std::string>{"1.rtf", "2.rtf", "3.rtf", "two.mbox_Attachment"}));
    EXPECT_FALSE(fs::exists(out / "three.mbox"));
    // No line names the third folder, not even a selection line.
    EXPECT_EQ(bench.target.CountContaining(L"three.mbox"), 0u);
}

TEST(ItemExportSave, AMailThatCannotBeExportedIsReportedAndCounted)
{
    CSaveBench bench;
    bench.AddMbox("in/one.mbox", test::MakeMbox("one", 3));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    // Both attempts of the second mail's export fail.
    const std::wstring settingsPath = FromFsPath(bench.dir / "settings.ini");
    CRdoSession::SetFactory([settingsPath] {
        auto s = std::make_unique<rdo::RDOSession>(settingsPath);
        auto exports = std::make_shared<int>(0);
        s->SetFailureHook([exports](std::string_view op) {
            if (op != "ExportToFile")
                return false;
            ++*exports;
            // The 2nd and 3rd export calls fail; with mails one at a time these are mail 2's first
            // attempt and its retry, and mail 3 uses the 4th call.
            return *exports == 2 || *exports == 3;
        });
        return s;
    });
    auto session = std::make_unique<CRdoSession>();
    session->CreateDispatch();
    SaveJobContext ctx = bench.Context();
    ctx.importThreads = 0;  // the mails one by one, so that the second and third export attempts are mail 2's
    const SaveTally tally = SaveThreadProc(ctx, Options(out, SAVE_HTML), std::move(session));
    CRdoSession::SetFactory(nullptr);
    EXPECT_EQ(tally.saved, 2);
    EXPECT_EQ(tally.failed, 1);
    // Mail 2 leaves no file, while the attachment folder is still written.
    EXPECT_EQ(NamesIn(out / "one.mbox"), (std::set<std::string>{"1.html", "3.html", "one.mbox_Attachment"}));
    EXPECT_EQ(bench.target.CountStartingWith(kLogSaving + FromFsPath(out / "one.mbox" / "2.html")), 0u);
    EXPECT_EQ(bench.target.CountStartingWith(L"Mail 2 of " + FromFsPath(bench.dir / "in" / "one.mbox") +
                                             L" was not processed: the mail cannot be exported"),
              1u);
    // The retry adds no second line: the failure is reported once.
    EXPECT_EQ(bench.target.CountContaining(L"cannot be exported"), 1u);
    ASSERT_EQ(bench.target.messages.size(), 1u);
    // With one failure the message uses the singular form.
    EXPECT_NE(bench.target.messages[0].find(L"1 mail was not saved"), std::wstring::npos);
}

TEST(ItemExportSave, AnErrorInAMailsLastStepCostsThatMailOnlyAndIsCounted)
{
    // The step that puts a mail in the output folder and logs it throws for mail 2: on the finishing thread beside
    // the loop, or in the loop itself. The mail is reported and counted; the save goes on with mail 3.
    struct Case {
        unsigned threads;
        bool noMemory;
        const wchar_t* reason;
    };
    // Two workers and no workers with a runtime error, then two workers with std::bad_alloc, whose
    // reported reason is "not enough memory".
    for (const Case c : {Case{2, false, L"the disk went away"}, Case{0, false, L"the disk went away"},
                         Case{2, true, L"not enough memory"}}) {
        SCOPED_TRACE(c.threads);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        const std::wstring box = FromFsPath(bench.AddMbox("in/one.mbox", test::MakeMbox("one", 3)));
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        const std::wstring second = kLogSaving + FromFsPath(out / "one.mbox" / "2.rtf");
        // The hook throws only on mail 2's "Saving" line, inside the step that places and logs the
        // mail.
        bench.target.onLog = [&](const std::wstring& line) {
            if (line != second)
                return;
            if (c.noMemory)
                throw std::bad_alloc();
            throw std::runtime_error("the disk went away");
        };
        SaveJobContext ctx = bench.Context();
        ctx.importThreads = c.threads;
        const SaveTally tally = SaveThreadProc(ctx, Options(out, SAVE_RTF), settings.Make());
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
        EXPECT_EQ(tally.saved, 2);
        EXPECT_EQ(tally.failed, 1);
        EXPECT_EQ(bench.target.CountStartingWith(L"Mail 2 of " + box + L" was not processed: an unexpected error: " +
                                                 c.reason),
                  1u);
        // The save goes on after the error, and mail 3 is logged and written.
        EXPECT_EQ(bench.target.CountStartingWith(kLogSaving + FromFsPath(out / "one.mbox" / "3.rtf")), 1u);
        EXPECT_TRUE(fs::exists(out / "one.mbox" / "3.rtf"));
        ASSERT_EQ(bench.target.messages.size(), 1u);
        EXPECT_NE(bench.target.messages[0].find(L"1 mail was not saved"), std::wstring::npos);
        // No file with ".part" in its name is left in the output folder after the failure.
        for (const auto& name : NamesIn(out / "one.mbox"))
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace vt
