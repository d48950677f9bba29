// The MSG, RTF and HTML saves through the real main window: scan, check, Save, the "Save output" dialog with the
// type chosen, the job and its closing message; then the outputs read by independent readers (olefile and
// msgconvert for ".msg", unrtf for ".rtf", headless Chromium for ".html", with a screenshot of an inline picture)
// and the attachment folders compared byte for byte with the mails' attachments.
#include "app_harness.h"
#include "save_dialog_script.h"

#include "../msg/msg_test_support.h"
#include "../save/window_support.h"

#include "app/save_output_dlg.h"
#include "save/rdo_session_wrapper.h"
#include "save/save_texts.h"
#include "save/save_test_support.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CAppHarness;
using test::CSaveDialogScript;
using test::NamesIn;
using test::ReadAll;
using D = CVelmoraSaveRecDataDlg;

// Built once on first call and returned by reference, so the mailbox text, the digests and the
// byte-for-byte comparisons all use the same 160 x 90 solid picture with RGB D0/20/20, the colour
// RedPixels looks for.
const std::string& Picture()
{
    static const std::string png = msg::test::SolidPng(160, 90, 0xD0, 0x20, 0x20);
    return png;
}
const std::string& Report()
{
    static const std::string pdf = "%PDF-1.4\n" + msg::test::Noise(9000, 2);  // past the mini-stream cut-off
    return pdf;
}
const std::string& CorrectedReport()
{
    // Built from different Noise arguments than Report, so the two "report.pdf" attachments differ
    // and the test can tell which file landed under which name.
    static const std::string pdf = "%PDF-1.4\n" + msg::test::Noise(3000, 5);
    return pdf;
}
// The forwarded mail's CSV attachment, compared byte for byte after it is read back from inside
// the nested storage.
const std::string kFigures = "q1;q2\r\n1;2\r\n";

/// A typical mail (sender and recipients with names, a text and an HTML body with an inline picture, a PDF and a
/// forwarded mail with a file of its own), a plain one, and a mail whose attachment has the first one's name.
std::string TypicalMailbox()
{
    using msg::test::Base64Lines;
    return "From juergen@example.com Tue Dec 15 10:30:00 2026\n"
           "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.com>\n"
           "To: Bob Brown <bob@example.com>, carol@example.com\n"
           "Cc: Dave <dave@example.com>\n"
           "Subject: =?UTF-8?Q?Quarterly_report_f=C3=BCr_Bob?=\n"
           "Date: Tue, 15 Dec 2026 10:30:00 +0000\n"
           "Message-ID: <report@example.com>\n"
           "MIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"M\"\n\n"
           "--M\nContent-Type: multipart/related; boundary=\"R\"\n\n"
           "--R\nContent-Type: multipart/alternative; boundary=\"A\"\n\n"
           "--A\nContent-Type: text/plain; charset=utf-8\n\n"
           "Hello Bob,\nthe quarterly report is attached.\nGr\xC3\xBC\xC3\x9F" "e\n"
           "--A\nContent-Type: text/html; charset=utf-8\n\n"
           "<html><head><script>document.title='RAN'</script></head><body>"
           "<p>Hello <b>Bob</b>,</p><p>the quarterly report is attached.</p>"
           "<img src=\"cid:chart@example.com\" alt=\"chart\" width=\"160\" height=\"90\">"
           "<p>Gr\xC3\xBC\xC3\x9F" "e</p></body></html>\n"
           "--A--\n"
           "--R\nContent-Type: image/png; name=\"chart.png\"\nContent-ID: <chart@example.com>\n"
           "Content-Disposition: inline; filename=\"chart.png\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64Lines(Picture()) +
           "--R--\n"
           "--M\nContent-Type: application/pdf; name=\"report.pdf\"\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64Lines(Report()) +
           "--M\nContent-Type: message/rfc822\n\n"
           "From: Carol <carol@example.com>\nTo: juergen@example.com\nSubject: Figures for the report\n"
           "Date: Mon, 14 Dec 2026 09:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"I\"\n\n"
           "--I\nContent-Type: text/plain\n\nthe figures are attached\n"
           "--I\nContent-Type: text/csv; name=\"figures.csv\"\nContent-Disposition: attachment; filename=\"figures.csv\"\n"
           "Content-Transfer-Encoding: base64\n\n" +
           Base64Lines(kFigures) +
           "--I--\n"
           "--M--\n"
           "\n"
           "From bob@example.com Tue Dec 15 11:00:00 2026\n"
           "From: Bob Brown <bob@example.com>\nTo: juergen@example.com\nSubject: Lunch\n"
           "Date: Tue, 15 Dec 2026 11:00:00 +0000\n\nLunch at noon?\n"
           "\n"
           "From juergen@example.com Tue Dec 15 12:00:00 2026\n"
           "From: juergen@example.com\nTo: bob@example.com\nSubject: Corrected report\n"
           "Date: Tue, 15 Dec 2026 12:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"C\"\n\n"
           "--C\nContent-Type: text/plain\n\nThe corrected figures.\n"
           "--C\nContent-Type: application/pdf; name=\"report.pdf\"\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64Lines(CorrectedReport()) + "--C--\n";
}

bool Has(const std::string& text, const std::string& part)
{
    // Plain substring test; the macros below also print the missing part and the whole searched
    // text when it fails.
    return text.find(part) != std::string::npos;
}
#define EXPECT_HAS(text, part) EXPECT_TRUE(Has(text, part)) << "missing: " << (part) << "\nin:\n" << (text)
#define ASSERT_HAS(text, part) ASSERT_TRUE(Has(text, part)) << "missing: " << (part) << "\nin:\n" << (text)

// Converts the path with FromFsPath before handing it to the shared reader; `mode` selects which
// reader produces the text dump ("ole", "eml" and "rtf" are used here).
std::string ReadMsg(const std::string& mode, const fs::path& file)
{
    return msg::test::ReadMsg(mode, FromFsPath(file));
}

/// A page's text as a reader sees it: tags as spaces, runs of white space as one, the common entities decoded.
std::string TextOf(const std::string& dom)
{
    // Example: "<p>a&amp;b</p>\n" gives " a b " in the loop below (each tag and the newline turn
    // to spaces, runs collapse to one), then " a&b " once the entities are replaced.
    std::string text;
    bool inTag = false;
    for (const char c : dom) {
        if (c == '<')
            inTag = true;
        // A character inside a tag, the angle brackets included, and any newline, tab or carriage
        // return become a space.
        const char put = inTag || c == '\n' || c == '\t' || c == '\r' ? ' ' : c;
        // A space is appended only if the text does not already end in one, so runs of spaces
        // collapse.
        if (!(put == ' ' && !text.empty() && text.back() == ' '))
            text += put;
        if (c == '>')
            inTag = false;
    }
    // The map visits its keys in sorted order, so "&amp;" is replaced first; each inner loop
    // searches from the start again until no copy of that entity is left.
    for (const auto& [entity, ch] : std::map<std::string, std::string>{{"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "},
                                                                       {"&quot;", "\""}, {"&amp;", "&"}})
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, entity.size(), ch);
    return text;
}

std::string Chromium(const fs::path& profile, const std::string& what, const fs::path& page)
{
    return msg::test::RunCommand("/usr/bin/chromium --headless --no-sandbox --disable-gpu --no-first-run "
                                 "--hide-scrollbars --user-data-dir=" + test::Quote(profile) + " " + what +
                                 " 'file://" + page.string() + "'");
}

/// The header lines and the body of the typical mail, as the RTF and HTML documents show them (in UTC).
const char* const kTypicalText[] = {
    "From: J\xC3\xBCrgen M\xC3\xBCller <juergen@example.com>",
    "Sent: Tuesday, December 15, 2026 10:30 AM",
    "To: Bob Brown <bob@example.com>; carol@example.com",
    "Cc: Dave <dave@example.com>",
    "Subject: Quarterly report f\xC3\xBCr Bob",
    "Attachments: report.pdf; Figures for the report",
    "the quarterly report is attached.",
    "Gr\xC3\xBC\xC3\x9F" "e",
};

void CheckTypicalMsg(const fs::path& file, const fs::path& work)
{
    using msg::test::Digest;
    // The "ole" dump lists the storages and streams and, for each property, a line such as "P
    // <storage>/ <tag> = <value> [ok]", and the checks below look for those lines as substrings.
    const std::string dump = ReadMsg("ole", file);
    // The item's class and its message object, the fixed and variable properties with their types.
    EXPECT_HAS(dump, "C / 00020D0B-0000-0000-C000-000000000046");
    EXPECT_HAS(dump, "S __properties_version1.0 ");
    EXPECT_HAS(dump, "H / next=3,3 count=3,3");
    EXPECT_HAS(dump, "P / 001A001F = IPM.Note [ok]");
    EXPECT_HAS(dump, "P / 0037001F = Quarterly report f\xC3\xBCr Bob [ok]");
    EXPECT_HAS(dump, "P / 0C1A001F = J\xC3\xBCrgen M\xC3\xBCller [ok]");
    EXPECT_HAS(dump, "P / 0C1F001F = juergen@example.com [ok]");
    EXPECT_HAS(dump, "P / 0042001F = J\xC3\xBCrgen M\xC3\xBCller [ok]");
    EXPECT_HAS(dump, "P / 0065001F = juergen@example.com [ok]");
    EXPECT_HAS(dump, "P / 00390040 = 134418042000000000");  // 15 Dec 2026 10:30 UTC as a FILETIME
    EXPECT_HAS(dump, "P / 0E04001F = Bob Brown; carol@example.com [ok]");
    EXPECT_HAS(dump, "P / 0E03001F = Dave [ok]");
    EXPECT_HAS(dump, "P / 0E1B000B = 1");
    EXPECT_HAS(dump, "P / 1000001F = Hello Bob,\\nthe quarterly report is attached.\\nGr\xC3\xBC\xC3\x9F" "e");
    // The recipients, each in its own storage, with type 1 for To and 2 for Cc.
    const char* const recipients[][3] = {{"00000000", "Bob Brown", "bob@example.com"},
                                         {"00000001", "carol@example.com", "carol@example.com"},
                                         {"00000002", "Dave", "dave@example.com"}};
    // The first two recipients are To (type 1) and Dave is Cc (type 2), following the i < 2 test.
    for (int i = 0; i < 3; ++i) {
        const std::string r = std::string("P __recip_version1.0_#") + recipients[i][0] + "/ ";
        EXPECT_HAS(dump, r + "3001001F = " + recipients[i][1] + " [ok]");
        EXPECT_HAS(dump, r + "3003001F = " + recipients[i][2] + " [ok]");
        EXPECT_HAS(dump, r + "3002001F = SMTP [ok]");
        EXPECT_HAS(dump, r + "0C150003 = " + (i < 2 ? "1" : "2"));
    }
    // Three recipient storages are expected, so a fourth one would mean a duplicate or stray
    // recipient.
    EXPECT_FALSE(Has(dump, "__recip_version1.0_#00000003")) << dump;
    // The attachments: the inline picture, the PDF (own sectors) and the forwarded mail as a nested storage.
    const std::string a0 = "P __attach_version1.0_#00000000/ ", a1 = "P __attach_version1.0_#00000001/ ",
                      a2 = "P __attach_version1.0_#00000002/ ";
    EXPECT_HAS(dump, a0 + "3707001F = chart.png [ok]");
    EXPECT_HAS(dump, a0 + "370E001F = image/png [ok]");
    EXPECT_HAS(dump, a0 + "3712001F = chart@example.com [ok]");
    EXPECT_HAS(dump, a0 + "37010102 = " + Digest(Picture()) + " [ok]");
    EXPECT_HAS(dump, a1 + "3707001F = report.pdf [ok]");
    EXPECT_HAS(dump, a1 + "370E001F = application/pdf [ok]");
    EXPECT_HAS(dump, a1 + "37050003 = 1");
    EXPECT_HAS(dump, a1 + "37010102 = " + Digest(Report()) + " [ok]");
    EXPECT_HAS(dump, a2 + "37050003 = 5");
    EXPECT_HAS(dump, a2 + "3701000D = object size=FFFFFFFF");
    const std::string inner = "P __attach_version1.0_#00000002/__substg1.0_3701000D/ ";
    EXPECT_HAS(dump, inner + "0037001F = Figures for the report [ok]");
    EXPECT_HAS(dump, inner + "0C1F001F = carol@example.com [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/__substg1.0_3701000D/__attach_version1.0_#00000000/ 3707001F = "
                     "figures.csv [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/__substg1.0_3701000D/__attach_version1.0_#00000000/ 37010102 = " +
                         Digest(kFigures) + " [ok]");
    // Only three attachments (picture, PDF, forwarded mail) may exist at the top level; the CSV
    // must stay inside the nested storage.
    EXPECT_FALSE(Has(dump, "__attach_version1.0_#00000003")) << dump;
    // Any line the reader flags as bad, missing or as an error fails the test and prints the whole
    // dump.
    EXPECT_FALSE(Has(dump, "BAD") || Has(dump, "MISSING") || Has(dump, "\nE ")) << dump;

    // msgconvert turns the item back into the mail.
    const fs::path eml = work / "typical.eml";
    // The command runs from the work folder, so anything msgconvert writes beside its output lands
    // there and not in the output folder.
    msg::test::RunCommand("cd " + test::Quote(work) + " && msgconvert --outfile " + test::Quote(eml) + " " +
                          test::Quote(file));
    const std::string mail = ReadMsg("eml", eml);
    EXPECT_HAS(mail, "H Subject: Quarterly report f\xC3\xBCr Bob");
    EXPECT_HAS(mail, "H From: J\xC3\xBCrgen M\xC3\xBCller <juergen@example.com>");
    EXPECT_HAS(mail, "bob@example.com");
    EXPECT_HAS(mail, "carol@example.com");
    EXPECT_HAS(mail, "H Cc: Dave <dave@example.com>");
    EXPECT_HAS(mail, "T Hello Bob,\\nthe quarterly report is attached.");
    EXPECT_HAS(mail, "A chart.png " + Digest(Picture()));
    EXPECT_HAS(mail, "A report.pdf " + Digest(Report()));
    EXPECT_HAS(mail, "M embedded");
    // Lines of the embedded mail are indented by two spaces, so these two checks prove the subject
    // and the CSV sit inside the forwarded mail.
    EXPECT_HAS(mail, "  H Subject: Figures for the report");
    EXPECT_HAS(mail, "  A figures.csv " + Digest(kFigures));
}

/// The red of the inline picture in a screenshot: how many pixels show it.
long RedPixels(const fs::path& png)
{
    // The PNG handler is registered only if it is missing, so repeated calls do not add it twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    // A screenshot that is missing or cannot be read gives -1, which fails the caller's EXPECT_GE.
    if (!image.LoadFile(png.string(), wxBITMAP_TYPE_PNG))
        return -1;
    long red = 0;
    const unsigned char* p = image.GetData();
    // The image data holds three bytes per pixel (R, G, B), hence the step of 3 and the pixel
    // count of width times height.
    for (long i = 0, n = static_cast<long>(image.GetWidth()) * image.GetHeight(); i < n; ++i, p += 3)
        red += std::abs(p[0] - 0xD0) < 8 && std::abs(p[1] - 0x20) < 8 && std::abs(p[2] - 0x20) < 8;
    return red;
}

void CheckTypicalHtml(const fs::path& page, const fs::path& work)
{
    // The virtual time budget gives page scripts time to run before the DOM is dumped, so a script
    // in the mail would have had its chance to change the title.
    const std::string dom = Chromium(work / "chromium", "--virtual-time-budget=2000 --dump-dom", page);
    // Stops here if Chromium produced no page at all, since every later check would fail with
    // nothing useful to show.
    ASSERT_HAS(dom, "quarterly report");
    const std::string text = TextOf(dom);
    for (const char* line : kTypicalText) EXPECT_HAS(text, line);
    // The mail's own script would set the title to "RAN"; a title equal to the subject shows it
    // did not run.
    EXPECT_HAS(dom, "<title>Quarterly report f\xC3\xBCr Bob</title>");  // no script of the mail ran
    // The inline picture must be embedded as a data URL with exactly the picture's bytes.
    EXPECT_HAS(dom, "src=\"data:image/png;base64," + msg::test::Base64(Picture()) + "\"");
    EXPECT_FALSE(Has(dom, "<script")) << dom;
    // The picture shows: the screenshot holds its 160 x 90 red pixels. Kept beside the test program.
    const fs::path shot = fs::current_path() / "html_save_screenshot.png";
    // A screenshot left by an earlier run is removed first, so only this run's image can pass the
    // check.
    fs::remove(shot);
    Chromium(work / "chromium", "--window-size=900,700 --screenshot=" + test::Quote(shot), page);
    // The picture has 160 * 90 = 14400 pixels; at least 9/10 of them, 12960, must show its red.
    EXPECT_GE(RedPixels(shot), 160L * 90 * 9 / 10) << shot;
}

class ExportSaveWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the recorded message boxes and scripted answers keeps one test's dialogs from
        // leaking into the next.
        ASSERT_TRUE(CAppHarness::Start());
        CAppHarness::Boxes().clear();
        CAppHarness::Answers().clear();
        theApp.SetProcessRunning(0);
        // Temporary work files go under this test's own folder, which the later check on the temp
        // work folder depends on.
        theApp.m_strTempBaseFolder = FromFsPath(dir.path());
        const std::wstring settings = FromFsPath(dir / "settings.ini");
        // Every session the app creates is bound to a settings file inside the test folder;
        // TearDown resets the factory to nullptr.
        CRdoSession::SetFactory([settings] { return std::make_unique<rdo::RDOSession>(settings); });
        // The documents show the sent time in local time.
        setenv("TZ", "UTC", 1);
        // tzset makes the C library read the new TZ, so the saved documents show 10:30 AM, as
        // kTypicalText expects.
        tzset();
    }
    void TearDown() override
    {
        // Waits up to 60 seconds for a job still running, so the frame is not reset under a live
        // worker.
        CAppHarness::PumpUntil([] { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive(); }, 60000);
        theApp.SetProcessRunning(0);
        // The tree and model are emptied so the next test starts with no mailboxes loaded.
        Frame().m_pFolderTree->RemoveAllItems();
        Frame().m_model.entries.clear();
        Frame().m_model.fileCount = 0;
        CRdoSession::SetFactory(nullptr);
    }
    CMainFrame& Frame() { return CAppHarness::Frame(); }

    /// Runs Save with the dialog answered by `script` and waits for the job to end; how often the dialog came.
    int Save(const std::function<void(D&)>& script)
    {
        // The hook answers the Save dialog with `script` for as long as it exists, that is for
        // this whole call, and counts how often the dialog was shown.
        CSaveDialogScript hook;
        hook.script = script;
        Frame().OnSave();
        // Waits up to two minutes until both the worker has stopped and the app no longer reports
        // a running process.
        EXPECT_TRUE(CAppHarness::PumpUntil(
            [] { return !CAppHarness::Frame().GetJobRunner().IsWorkerActive() && theApp.IsProcessRunning() == 0; },
            120000));
        // A short extra pump handles events still queued when the job ended before the caller
        // checks the log and the message boxes.
        CAppHarness::Pump(50);
        return hook.shown;
    }

    test::TempDir dir{"vt-export-gui"};
};

struct TypeCase {
    const char* name;
    // Pointer to the dialog's handler for this type's button, called on the dialog the hook passes
    // in.
    void (D::*click)();
    // The value theApp.m_nSaveType must hold after the dialog closes.
    int type;
    // Extension of each numbered output file, also used in the expected log lines.
    std::string ext;
};

TEST_F(ExportSaveWindowTest, EachTypeSavesTwoMailboxesThatIndependentReadersReadBack)
{
    const fs::path typical = dir.Write("in/typical.mbox", TypicalMailbox());
    const fs::path plain = dir.Write("in/plain.mbox", test::MboxOf(2, "plain"));
    test::ScanInto(Frame(), {FromFsPath(typical), FromFsPath(plain)});
    // Both mailboxes opened; every item checked, as a user ticks them.
    std::vector<test::TreeFile> tree = test::ReadTree(*Frame().m_pFolderTree);
    // One tree entry per scanned mailbox file.
    ASSERT_EQ(tree.size(), 2u);
    // Walks every tree item in order and checks it, so both files and their folders are selected
    // for saving.
    for (wxTreeItemId item = Frame().m_pFolderTree->GetFirstRootItem(); item.IsOk();
         item = Frame().m_pFolderTree->GetNextTreeItem(item))
        Frame().m_pFolderTree->SetItemChecked(item, 1);
    tree = test::ReadTree(*Frame().m_pFolderTree);
    for (const auto& f : tree) {
        EXPECT_TRUE(f.hasFolder) << ToUtf8(f.text);
        EXPECT_TRUE(f.checked && f.folderChecked) << ToUtf8(f.text);
    }

    const TypeCase types[] = {{"MSG", &D::OnBnClickedSaveMsg, SAVE_MSG, ".msg"},
                              {"RTF", &D::OnBnClickedSaveRtf, SAVE_RTF, ".rtf"},
                              {"HTML", &D::OnBnClickedSaveHtml, SAVE_HTML, ".html"}};
    for (const TypeCase& tc : types) {
        SCOPED_TRACE(tc.name);
        // Each type writes into its own output folder and reads back in its own work folder, so
        // outputs of one type cannot satisfy another type's checks.
        const fs::path out = dir / ("out-" + std::string(tc.name));
        const fs::path work = dir / ("read-" + std::string(tc.name));
        fs::create_directories(out);
        fs::create_directories(work);
        Frame().m_pLogList->DeleteAllItems();
        CAppHarness::Boxes().clear();
        // Reset to 0 so the later EXPECT_EQ proves the dialog set the type in this round.
        theApp.m_nSaveType = 0;
        const int shown = Save([&](D& d) {
            d.OnBnClickedSavePst();  // a type chosen before does not stay
            (d.*tc.click)();
            // With the hierarchy option off, the expected files lie directly under out/<mailbox>/.
            d.m_checkHierarchy->SetValue(false);
            // ChangeValue sets the destination without sending a text-change event.
            d.m_editDestination->ChangeValue(FromFsPath(out));
            d.OnBnClickedOk();
        });
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(theApp.m_nSaveType, tc.type);
        // No session may remain on the frame once the job has ended.
        EXPECT_EQ(Frame().m_pRdoSession, nullptr);

        // The log: started, per mailbox its line, one "Saving: " per mail, the folder's closing line.
        const std::wstring o = FromFsPath(out) + kPathSeparator;
        std::vector<std::wstring> expected = {kLogSavingStarted, FromFsPath(typical) + kLogFileSelectedForSaving};
        // The typical mailbox holds three mails, so the files are numbered 1 to 3 with the type's
        // extension.
        for (int n = 1; n <= 3; ++n)
            expected.push_back(kLogSaving + o + L"typical.mbox" + kPathSeparator + std::to_wstring(n) + FromUtf8(tc.ext));
        expected.push_back(kLogSavingCompletedAt + o + L"typical.mbox" + kPathSeparator);
        expected.push_back(FromFsPath(plain) + kLogFileSelectedForSaving);
        for (int n = 1; n <= 2; ++n)
            expected.push_back(kLogSaving + o + L"plain.mbox" + kPathSeparator + std::to_wstring(n) + FromUtf8(tc.ext));
        expected.push_back(kLogSavingCompletedAt + o + L"plain.mbox" + kPathSeparator);
        const std::vector<std::wstring> log = test::LogLines(Frame());
        // The comparison starts at the first "started" line, so only lines of this save are
        // compared.
        auto from = std::find(log.begin(), log.end(), std::wstring(kLogSavingStarted));
        EXPECT_EQ(std::vector<std::wstring>(from, log.end()), expected);
        // The closing message names the destination and no failure.
        ASSERT_EQ(CAppHarness::Boxes().size(), 1u);
        // The single closing box names the output folder followed by a separator.
        EXPECT_EQ(CAppHarness::Boxes()[0].text, kLogSavingCompletedAt + o);
        EXPECT_TRUE(CAppHarness::Boxes()[0].style & wxICON_INFORMATION);

        // One numbered file per mail; an attachment folder only for RTF and HTML, and only for the mailbox
        // whose mails have attachments.
        const bool attachmentFiles = tc.type != SAVE_MSG;
        // Three numbered files for the typical mailbox; the attachment folder is added below for
        // RTF and HTML.
        std::set<std::string> files = {"1" + tc.ext, "2" + tc.ext, "3" + tc.ext};
        if (attachmentFiles)
            files.insert("typical.mbox_Attachment");
        EXPECT_EQ(NamesIn(out / "typical.mbox"), files);
        EXPECT_EQ(NamesIn(out / "plain.mbox"), (std::set<std::string>{"1" + tc.ext, "2" + tc.ext}));
        // No .eml files may be left in the temp work folder after the job.
        for (const auto& name : NamesIn(ToFsPath(theApp.GetTempWorkFolder())))
            EXPECT_FALSE(name.ends_with(".eml")) << name;

        const fs::path first = out / "typical.mbox" / ("1" + tc.ext);
        if (tc.type == SAVE_MSG) {
            CheckTypicalMsg(first, work);
            EXPECT_HAS(ReadMsg("ole", out / "typical.mbox" / "2.msg"), "P / 1000001F = Lunch at noon?");
            // The third mail's only attachment must hold the corrected PDF, not the first one.
            EXPECT_HAS(ReadMsg("ole", out / "typical.mbox" / "3.msg"),
                       "P __attach_version1.0_#00000000/ 37010102 = " + msg::test::Digest(CorrectedReport()));
            EXPECT_HAS(ReadMsg("ole", out / "plain.mbox" / "2.msg"), "P / 0037001F = plain1 [ok]");
        } else if (tc.type == SAVE_RTF) {
            const std::string text = ReadMsg("rtf", first);
            for (const char* line : kTypicalText) EXPECT_HAS(text, line);
            EXPECT_HAS(ReadMsg("rtf", out / "typical.mbox" / "2.rtf"), "Lunch at noon?");
            EXPECT_HAS(ReadMsg("rtf", out / "typical.mbox" / "3.rtf"), "Attachments: report.pdf");
            // The plain mailbox's second file must carry its body text.
            EXPECT_HAS(ReadMsg("rtf", out / "plain.mbox" / "2.rtf"), "Body 1");
        } else {
            CheckTypicalHtml(first, work);
            // The Lunch mail has no picture or script, so a DOM dump without a time budget is
            // enough.
            const std::string lunch = TextOf(Chromium(work / "chromium", "--dump-dom", out / "typical.mbox" / "2.html"));
            EXPECT_HAS(lunch, "Subject: Lunch");
            EXPECT_HAS(lunch, "Lunch at noon?");
            EXPECT_HAS(TextOf(Chromium(work / "chromium", "--dump-dom", out / "plain.mbox" / "2.html")), "Body 1");
        }

        if (attachmentFiles) {
            // Every attachment of the mailbox, byte for byte; the later "report.pdf" kept beside the first.
            const fs::path atts = out / "typical.mbox" / "typical.mbox_Attachment";
            // The second "report.pdf" is saved as "report (2).pdf" beside the first, and the
            // forwarded mail as a .msg named after its subject.
            EXPECT_EQ(NamesIn(atts), (std::set<std::string>{"chart.png", "report.pdf", "report (2).pdf",
                                                            "Figures for the report.msg"}));
            EXPECT_EQ(ReadAll(atts / "chart.png"), Picture());
            EXPECT_EQ(ReadAll(atts / "report.pdf"), Report());
            EXPECT_EQ(ReadAll(atts / "report (2).pdf"), CorrectedReport());
            // The forwarded mail is read back as an MSG file and must still hold its CSV
            // attachment byte for byte.
            const std::string forwarded = ReadMsg("ole", atts / "Figures for the report.msg");
            EXPECT_HAS(forwarded, "P / 0037001F = Figures for the report [ok]");
            EXPECT_HAS(forwarded, "P __attach_version1.0_#00000000/ 37010102 = " + msg::test::Digest(kFigures) + " [ok]");
        }
    }
}

}  // namespace
}  // namespace vt
