// The MSG, RTF and HTML saves without a window: numbered files read back by independent readers, the
// attachment folders byte for byte, the staging store's size, Stop, and failures that are reported.
#include "rdo/rdo_session.h"
#include "save/item_export_save.h"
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
        text = test::RunCommand("msgconvert --outfile - " + test::Quote(file) + " 2>/dev/null", &ok);
        if (!ok)
            text = test::RunCommand("python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                    "print(o.openstream('__substg1.0_0037001F').read().decode('utf-16-le'))\" " +
                                        test::Quote(file),
                                    &ok);
    } else if (ext == ".rtf") {
        text = test::RunCommand("unrtf --text " + test::Quote(file) + " 2>/dev/null", &ok);
    } else {
        text = ReadAll(file);
        ok = true;
    }
    EXPECT_TRUE(ok) << file;
    return text;
}

struct TypeCase {
    int type;
    const char* ext;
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
                for (int k = 0; k < 20 + i; ++k) payload += "attachment " + std::to_string(i) + " line\n";
                EXPECT_EQ(ReadAll(atts / ("note" + std::to_string(i) + ".txt")), payload);
            }
        }
        // The temporary mail files are gone; the staging store stays.
        const std::set<std::string> temp = NamesIn(ToFsPath(bench.runState.GetTempWorkFolder()));
        EXPECT_EQ(temp.count("1.eml") + temp.count("6.eml"), 0u);
        EXPECT_EQ(temp.count("Tartmp.pst"), 1u);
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
        EXPECT_EQ(names.count("report.txt"), 1u);
    }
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
    ItemExportOptions options{FromFsPath(out) + kPathSeparator, L".msg", false, 2u << 20};
    std::uintmax_t first = 0, largest = 0;
    bench.target.onLog = [&](const std::wstring& line) {
        if (line.rfind(kLogSaving, 0) == 0) {
            largest = std::max(largest, fs::file_size(staging));
            if (first == 0)
                first = largest;
        }
    };
    auto session = settings.Make();
    SaveTally tally;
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
    EXPECT_EQ(tally.saved, 4 + 3);
    EXPECT_EQ(NamesIn(out / "two.mbox"), (std::set<std::string>{"1.rtf", "2.rtf", "3.rtf", "two.mbox_Attachment"}));
    EXPECT_FALSE(fs::exists(out / "three.mbox"));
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
            return *exports == 2 || *exports == 3;
        });
        return s;
    });
    auto session = std::make_unique<CRdoSession>();
    session->CreateDispatch();
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, SAVE_HTML), std::move(session));
    CRdoSession::SetFactory(nullptr);
    EXPECT_EQ(tally.saved, 2);
    EXPECT_EQ(tally.failed, 1);
    EXPECT_EQ(NamesIn(out / "one.mbox"), (std::set<std::string>{"1.html", "3.html", "one.mbox_Attachment"}));
    EXPECT_EQ(bench.target.CountStartingWith(kLogSaving + FromFsPath(out / "one.mbox" / "2.html")), 0u);
    EXPECT_EQ(bench.target.CountStartingWith(L"Mail 2 of " + FromFsPath(bench.dir / "in" / "one.mbox") +
                                             L" was not processed: the mail cannot be exported"),
              1u);
    EXPECT_EQ(bench.target.CountContaining(L"cannot be exported"), 1u);
    ASSERT_EQ(bench.target.messages.size(), 1u);
    EXPECT_NE(bench.target.messages[0].find(L"1 mail was not saved"), std::wstring::npos);
}

}  // namespace
}  // namespace vt
