// A disk that runs full in the middle of one big mail (a big attachment or a big text body) among small ones:
// the PST saves (one "Resultant.pst" and separate PSTs) and the MSG/RTF/HTML export, on a small tmpfs. The big
// mail is named with the system's reason, nothing is reported saved that a reader cannot find, the mails
// around it arrive, and the counts add up.
#include "mailbox/base64.h"
#include "pst/pst_file.h"
#include "rdo/rdo_session.h"
#include "save/pst_save.h"
#include "save/save_texts.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::ExpectedMail;
using test::Options;
using test::SessionSettings;

constexpr std::size_t kBigAttachment = 24u << 20;  // 24 MiB of bytes, 32 MiB in base64
constexpr std::size_t kBigBody = 12u << 20;        // 12 MiB of text, 24 MiB as the store's UTF-16
constexpr const char* kDiskSize = "size=4m";

/// One mail of about `kBigAttachment` (an attachment) or `kBigBody` (its text), CRLF lines, no trailing break.
std::string BigMail(bool bigBody, ExpectedMail& e)
{
    e.subject = "The big mail";
    e.sender = "big@example.com";
    e.date = 1704103200LL;
    std::string out = "From big@example.com Mon Jan  1 10:00:00 2024\r\n"
                      "From: Big <big@example.com>\r\nTo: reader@example.com\r\nSubject: The big mail\r\n"
                      "Date: Mon, 01 Jan 2024 10:00:00 +0000\r\nMessage-ID: <big@example.com>\r\nMIME-Version: 1.0\r\n";
    if (bigBody) {
        out += "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
        out.reserve(out.size() + kBigBody + 100);
        for (std::size_t line = 0; out.size() < kBigBody; ++line)
            out += "Line " + std::to_string(line) + " of the big body, which goes on for many megabytes.\r\n";
        return out;
    }
    std::string payload(kBigAttachment, '\0');
    std::uint32_t x = 12345;
    for (char& c : payload) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    std::string b64;
    EncodeBase64(b64, reinterpret_cast<const std::uint8_t*>(payload.data()), static_cast<int>(payload.size()));
    e.attachments = "big.bin:" + std::to_string(payload.size());
    out += "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n--big\r\nContent-Type: text/plain\r\n\r\n"
           "A big attachment follows.\r\n--big\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out.reserve(out.size() + b64.size() * 78 / 76 + 100);
    for (std::size_t p = 0; p < b64.size(); p += 76) out.append(b64, p, 76).append("\r\n");
    out += "--big--\r\n";
    return out;
}

/// The bench's two mailboxes: "first.mbox" holds three small mails, the big one (mail 4) and three small ones;
/// "last.mbox" three small ones. `first` gets the expected mails of "first.mbox" (the big one at index 3).
struct BigMailBoxes {
    std::vector<ExpectedMail> first, last;
    std::wstring firstPath, lastPath;
    BigMailBoxes(CSaveBench& bench, bool bigBody)
    {
        std::vector<ExpectedMail> after;
        ExpectedMail big;
        std::string mbox = test::MakeMbox("before", 3, &first) + "\r\n" + BigMail(bigBody, big) + "\r\n" +
                           test::MakeMbox("after", 3, &after);
        first.push_back(big);
        first.insert(first.end(), after.begin(), after.end());
        firstPath = FromFsPath(bench.AddMbox("in/first.mbox", mbox));
        lastPath = FromFsPath(bench.AddMbox("in/last.mbox", test::MakeMbox("last", 3, &last)));
    }
};

/// The reader's rows per folder (the folder path inside the store).
std::map<std::string, std::vector<std::vector<std::string>>> ReadPst(const fs::path& pst, const char* reader,
                                                                     const fs::path& work)
{
    fs::create_directories(work);
    bool ok = false;
    const auto rows = test::ReadOutputs(std::string(reader) + " " + test::Quote(pst) + " " + test::Quote(work), &ok);
    EXPECT_TRUE(ok) << reader << " " << pst;
    std::map<std::string, std::vector<std::vector<std::string>>> byFolder;
    for (const auto& r : rows)
        if (r.size() >= 5)
            byFolder[r[0]].push_back(r);
    return byFolder;
}

/// The rows of the folder whose path ends with `suffix` (none when no folder does).
std::vector<std::vector<std::string>> RowsOf(const std::map<std::string, std::vector<std::vector<std::string>>>& f,
                                             const std::string& suffix)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& [k, v] : f)
        if (k.size() >= suffix.size() && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0)
            rows.insert(rows.end(), v.begin(), v.end());
    return rows;
}

/// The rows hold exactly `mails` (by subject), each with its sender, date and attachments.
void ExpectExactly(const std::vector<std::vector<std::string>>& rows, const std::vector<ExpectedMail>& mails,
                   const char* reader)
{
    std::map<std::string, const ExpectedMail*> bySubject;
    for (const auto& m : mails) bySubject[m.subject] = &m;
    EXPECT_EQ(rows.size(), mails.size()) << reader;
    for (const auto& r : rows) {
        const auto it = bySubject.find(r[1]);
        ASSERT_NE(it, bySubject.end()) << reader << ": " << r[1];
        EXPECT_EQ(r[2], it->second->sender) << reader;
        EXPECT_EQ(r[3], std::to_string(it->second->date)) << reader;
        EXPECT_EQ(r[4], it->second->attachments) << reader << ": " << r[1];
        bySubject.erase(it);
    }
}

std::vector<ExpectedMail> AllBut(const std::vector<ExpectedMail>& mails, std::size_t index)
{
    std::vector<ExpectedMail> out = mails;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
    return out;
}

/// The save refused the big mail alone, on the line `bigLine` starts, for a reason `saysWhy` finds in it; the
/// nine other mails were saved.
void ExpectOnlyTheBigMailRefused(CSaveBench& bench, const SaveTally& tally, const std::wstring& bigLine,
                                 const std::function<bool(const std::wstring&)>& saysWhy)
{
    EXPECT_EQ(tally.saved, 9);
    EXPECT_EQ(tally.failed, 1);
    EXPECT_EQ(tally.stopped, 0);
    ASSERT_EQ(bench.target.CountStartingWith(bigLine), 1u);
    for (const auto& line : bench.target.log)
        if (line.rfind(bigLine, 0) == 0) {
            EXPECT_TRUE(saysWhy(line)) << line;
        }
    EXPECT_EQ(bench.target.CountContaining(L" not processed: "), 1u);
}

struct BigMailCase {
    const char* name;
    int type;
    bool bigBody;
};
constexpr BigMailCase kPstCases[] = {
    {"one store, big attachment", SAVE_SINGLE_PST, false},
    {"one store, big body", SAVE_SINGLE_PST, true},
    {"separate stores, big attachment", SAVE_SEPARATE_PST, false},
    {"separate stores, big body", SAVE_SEPARATE_PST, true},
};

TEST(BigMailFullDisk, ThePstSaveNamesTheBigMailAndKeepsEveryMailAroundIt)
{
    for (const BigMailCase& tc : kPstCases) {
        SCOPED_TRACE(tc.name);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        const BigMailBoxes boxes(bench, tc.bigBody);
        test::TmpfsMount full(bench.dir / "full", kDiskSize);
        if (!full.mounted)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root or mount rights)";
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(full.path, tc.type), settings.Make());
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);

        // The big mail alone is not saved, named with its mailbox, its number and the system's reason; the small
        // mails after it still fit and are saved.
        const std::wstring bigLine = L"Mail 4 of " + boxes.firstPath + L" was not processed: ";
        ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheBigMailRefused(bench, tally, bigLine, [](const std::wstring& line) {
            return line.find(L"no space left on the device") != std::wstring::npos;
        }));
        EXPECT_EQ(bench.target.CountStartingWith(L"Saving: first.mbox[4/7]"), 0u);
        EXPECT_EQ(bench.target.CountStartingWith(L"Saving: first.mbox["), 6u);
        EXPECT_EQ(bench.target.CountStartingWith(L"Saving: last.mbox["), 3u);
        const std::wstring closing = kLogSavingCompletedAt + FromFsPath(full.path) + kPathSeparator;
        ASSERT_EQ(bench.target.messages.size(), 1u);
        EXPECT_EQ(bench.target.messages[0], closing + L"\n1 mail was not saved; the log names it.");
        EXPECT_EQ(bench.target.log.back(), closing + L" - 1 mail was not saved; the log names it.");

        // Every mail reported saved is in a sound store, intact, for both readers; the big one is in none.
        const std::vector<std::string> psts = tc.type == SAVE_SINGLE_PST
                                                  ? std::vector<std::string>{"Resultant.pst"}
                                                  : std::vector<std::string>{"FIRST.MBOX.PST", "LAST.MBOX.PST"};
        for (const auto& pst : psts) {
            ASSERT_TRUE(fs::exists(full.path / pst)) << pst;
            EXPECT_EQ(pst::VerifyPstFile(FromFsPath(full.path / pst)), std::vector<std::string>{}) << pst;
        }
        for (const char* reader : {"readpst", "pffexport"}) {
            std::map<std::string, std::vector<std::vector<std::string>>> folders;
            for (const auto& pst : psts)
                for (auto& [k, v] : ReadPst(full.path / pst, reader, bench.dir / (std::string(reader) + pst)))
                    folders[k].insert(folders[k].end(), v.begin(), v.end());
            ExpectExactly(RowsOf(folders, "first.mbox"), AllBut(boxes.first, 3), reader);
            ExpectExactly(RowsOf(folders, "last.mbox"), boxes.last, reader);
        }
    }
}

TEST(BigMailFullDisk, AStoreTheDiskFilledGivesItsSpaceBackToTheNextPst)
{
    // The first mailbox does not fit: its store ends with the disk full and keeps every mail it stored before.
    // The room the mail in hand and the store's reserve took is given back and must not keep the next mailbox's
    // PST from the disk. (A mail of the first mailbox takes about 2 MiB in the store.)
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    std::vector<ExpectedMail> fill, last;
    bench.AddMbox("in/fill.mbox", test::MakeMbox("fill", 10, &fill, 1000 * 1024));  // about 10 MiB
    const std::wstring lastPath = FromFsPath(bench.AddMbox("in/last.mbox", test::MakeMbox("last", 3, &last)));
    test::TmpfsMount full(bench.dir / "full", kDiskSize);
    if (!full.mounted)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root or mount rights)";
    const SaveTally tally = SaveThreadProc(bench.Context(), Options(full.path, SAVE_SEPARATE_PST), settings.Make());
    EXPECT_EQ(tally.saved + tally.failed, 13);
    EXPECT_GT(tally.failed, 0);
    EXPECT_EQ(bench.target.CountContaining(L" of " + lastPath + L" w"), 0u);  // no line says it was not saved
    EXPECT_EQ(bench.target.CountStartingWith(L"Saving: last.mbox["), 3u);
    for (const char* pst : {"FILL.MBOX.PST", "LAST.MBOX.PST"}) {
        ASSERT_TRUE(fs::exists(full.path / pst)) << pst;
        EXPECT_EQ(pst::VerifyPstFile(FromFsPath(full.path / pst)), std::vector<std::string>{}) << pst;
    }
    for (const char* reader : {"readpst", "pffexport"}) {
        const auto kept = ReadPst(full.path / "FILL.MBOX.PST", reader, bench.dir / (std::string("f") + reader));
        const auto rows = RowsOf(kept, "fill.mbox");
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(tally.saved - 3)) << reader;
        ExpectExactly(rows, std::vector<ExpectedMail>(fill.begin(), fill.begin() + std::min(rows.size(), fill.size())),
                      reader);
        const auto next = ReadPst(full.path / "LAST.MBOX.PST", reader, bench.dir / (std::string("l") + reader));
        ExpectExactly(RowsOf(next, "last.mbox"), last, reader);
    }
}

/// The text an independent reader finds in one export: msgconvert's RFC 822 form of a ".msg", unrtf's text of
/// an ".rtf", the page of an ".html" as it stands.
std::string ReaderText(const fs::path& file, const std::string& ext)
{
    bool ok = true;
    std::string text;
    if (ext == ".msg") {
        text = test::RunCommand("msgconvert --outfile - " + test::Quote(file) + " 2>/dev/null", &ok);
    } else if (ext == ".rtf") {
        text = test::RunCommand("unrtf --text " + test::Quote(file) + " 2>/dev/null", &ok);
    } else {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_TRUE(ok) << file;
    return text;
}

/// Every file below `top` whose name ends with `suffix`.
std::vector<fs::path> FilesEndingWith(const fs::path& top, const std::string& suffix)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(it->path());
    }
    return found;
}

/// The system's reason for a full disk, in this program's words or the system's own.
bool SaysTheDiskIsFull(const std::wstring& line)
{
    return line.find(L"no space left on the device") != std::wstring::npos ||
           line.find(L"No space left on device") != std::wstring::npos;
}

struct FullDiskCase {
    const char* disk;  ///< tmpfs size
    int type;
};

TEST(PstFullDisk, EveryMailStoredBeforeTheDiskFilledIsInTheClosedPst)
{
    // Two mailboxes of 50 KiB mails, far more than the disk holds: each store fills the disk, refuses the mail
    // in hand and every later one, and is closed with all the mails stored before.
    constexpr int kMails = 800;  // the fixture's dates hold for up to 839 mails
    for (const FullDiskCase tc : {FullDiskCase{"size=20m", SAVE_SINGLE_PST}, FullDiskCase{"size=20m", SAVE_SEPARATE_PST},
                                  FullDiskCase{"size=100m", SAVE_SINGLE_PST},
                                  FullDiskCase{"size=100m", SAVE_SEPARATE_PST}}) {
        SCOPED_TRACE(std::string(tc.disk) + (tc.type == SAVE_SINGLE_PST ? ", one store" : ", separate stores"));
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        std::vector<ExpectedMail> one, two;
        bench.AddMbox("in/one.mbox", test::MakeMbox("one", kMails, &one, 50 * 1024));
        bench.AddMbox("in/two.mbox", test::MakeMbox("two", kMails, &two, 50 * 1024));
        test::TmpfsMount full(bench.dir / "full", tc.disk);
        if (!full.mounted)
            GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root or mount rights)";
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(full.path, tc.type), settings.Make());
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);
        EXPECT_EQ(tally.saved + tally.failed, 2 * kMails);
        EXPECT_GT(tally.saved, 0);
        EXPECT_GT(tally.failed, 0);
        // The mails reported saved are the first ones of each mailbox, up to the one the disk refused.
        const std::size_t savedOne = bench.target.CountStartingWith(L"Saving: one.mbox[");
        const std::size_t savedTwo = bench.target.CountStartingWith(L"Saving: two.mbox[");
        EXPECT_EQ(static_cast<std::int64_t>(savedOne + savedTwo), tally.saved);
        EXPECT_EQ(bench.target.CountContaining(L"lost as the file cannot be completed"), 0u);
        std::size_t refusedForSpace = 0;
        for (const auto& line : bench.target.log)
            refusedForSpace += line.find(L" not processed: ") != std::wstring::npos && SaysTheDiskIsFull(line);
        EXPECT_GT(refusedForSpace, 0u);
        const std::vector<std::string> psts = tc.type == SAVE_SINGLE_PST
                                                  ? std::vector<std::string>{"Resultant.pst"}
                                                  : std::vector<std::string>{"ONE.MBOX.PST", "TWO.MBOX.PST"};
        for (const char* reader : {"readpst", "pffexport"}) {
            std::map<std::string, std::vector<std::vector<std::string>>> folders;
            for (const auto& pst : psts) {
                if (!fs::exists(full.path / pst))
                    continue;  // a second store the full disk did not let begin
                for (auto& [k, v] : ReadPst(full.path / pst, reader, bench.dir / (std::string(reader) + pst)))
                    folders[k].insert(folders[k].end(), v.begin(), v.end());
            }
            const auto rowsOne = RowsOf(folders, "one.mbox");
            const auto rowsTwo = RowsOf(folders, "two.mbox");
            ExpectExactly(rowsOne, std::vector<ExpectedMail>(one.begin(), one.begin() + savedOne), reader);
            ExpectExactly(rowsTwo, std::vector<ExpectedMail>(two.begin(), two.begin() + savedTwo), reader);
            std::cout << "[ figures ] " << tc.disk << (tc.type == SAVE_SINGLE_PST ? " Resultant.pst" : " separate PSTs")
                      << ": reported saved " << tally.saved << ", not saved " << tally.failed << "; " << reader
                      << " reads " << rowsOne.size() + rowsTwo.size() << "\n";
        }
        for (const auto& pst : psts)
            if (fs::exists(full.path / pst)) {
                EXPECT_EQ(pst::VerifyPstFile(FromFsPath(full.path / pst)), std::vector<std::string>{}) << pst;
            }
    }
}

struct ExportCase {
    const char* name;
    int type;
    const char* ext;
    bool bigBody;
    bool stagingFull;  ///< the staging store's disk is full rather than the output folder's
    bool attachmentFolder;  ///< the attachments go to the mailbox's attachment folder (RTF, HTML)
};
constexpr ExportCase kExportCases[] = {
    {"msg, big attachment, output full", SAVE_MSG, ".msg", false, false, false},
    {"msg, big body, output full", SAVE_MSG, ".msg", true, false, false},
    {"rtf, big body, output full", SAVE_RTF, ".rtf", true, false, true},
    {"html, big body, output full", SAVE_HTML, ".html", true, false, true},
    // The big mail's export is small; its attachment, written to the attachment folder, is not.
    {"rtf, big attachment, output full", SAVE_RTF, ".rtf", false, false, true},
    {"html, big attachment, output full", SAVE_HTML, ".html", false, false, true},
    {"msg, big body, staging full", SAVE_MSG, ".msg", true, true, false},
    {"html, big body, staging full", SAVE_HTML, ".html", true, true, true},
};

TEST(BigMailFullDisk, TheItemExportNamesTheBigMailLeavesNoPartOfItAndSavesTheRest)
{
    for (const ExportCase& tc : kExportCases) {
        SCOPED_TRACE(tc.name);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        const BigMailBoxes boxes(bench, tc.bigBody);
        // The output folder's disk holds every small export but not the big one. The staging store's disk holds
        // the big mail's temporary file (12 MiB) beside the 16 MiB the store takes ahead and every small mail,
        // but not the big mail in the store (its body alone takes 24 MiB there).
        test::TmpfsMount full(bench.dir / "full", tc.stagingFull ? "size=34m" : kDiskSize);
        if (!full.mounted)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root or mount rights)";
        const fs::path out = tc.stagingFull ? bench.dir / "out" : full.path;
        fs::create_directories(out);
        if (tc.stagingFull)
            bench.runState.m_strTempBaseFolder = FromFsPath(full.path);
        const SaveTally tally = SaveThreadProc(bench.Context(), Options(out, tc.type), settings.Make());
        EXPECT_EQ(ProcessBusyFlag().Get(), 0);

        const std::wstring bigLine = L"Mail 4 of " + boxes.firstPath + L" was not processed: ";
        ASSERT_NO_FATAL_FAILURE(ExpectOnlyTheBigMailRefused(bench, tally, bigLine, SaysTheDiskIsFull));
        const std::string ext = tc.ext;
        EXPECT_EQ(bench.target.CountStartingWith(kLogSaving + FromFsPath(out / "first.mbox" / ("4" + ext))), 0u);
        ASSERT_EQ(bench.target.messages.size(), 1u);
        EXPECT_EQ(bench.target.messages[0], kLogSavingCompletedAt + FromFsPath(out) + kPathSeparator +
                                                L"\n1 mail was not saved; the log names it.");

        // The big mail left nothing in the output folder, under its name or a hidden one (but for an export
        // whose attachment did not fit: it stays, and says so); every other mail is there, whole, and logged.
        EXPECT_EQ(FilesEndingWith(out, ".part"), std::vector<fs::path>{});
        const bool exportStays = tc.attachmentFolder && !tc.bigBody && !tc.stagingFull;
        EXPECT_EQ(fs::exists(out / "first.mbox" / ("4" + ext)), exportStays);
        if (exportStays) {
            EXPECT_EQ(bench.target.CountStartingWith(bigLine + L"1 attachment could not be written to "), 1u);
        }
        if (tc.attachmentFolder) {
            EXPECT_EQ(test::NamesIn(out / "first.mbox" / "first.mbox_Attachment"),
                      (std::set<std::string>{"note3.txt", "note3 (2).txt"}));
            EXPECT_EQ(test::NamesIn(out / "last.mbox" / "last.mbox_Attachment"), std::set<std::string>{"note3.txt"});
        }
        const std::pair<const char*, const std::vector<ExpectedMail>*> folders[] = {{"first.mbox", &boxes.first},
                                                                                  {"last.mbox", &boxes.last}};
        for (const auto& [name, mails] : folders)
            for (std::size_t n = 1; n <= mails->size(); ++n) {
                if (mails == &boxes.first && n == 4)
                    continue;
                const fs::path file = out / name / (std::to_string(n) + ext);
                ASSERT_TRUE(fs::exists(file)) << file;
                EXPECT_NE(ReaderText(file, ext).find((*mails)[n - 1].subject), std::string::npos) << file;
                EXPECT_EQ(bench.target.CountStartingWith(kLogSaving + FromFsPath(file)), 1u) << file;
            }
    }
}

}  // namespace
}  // namespace vt
