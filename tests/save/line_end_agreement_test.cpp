// Mails of odd but common MIME shapes saved from an LF and from a CRLF copy of one mailbox: every save type gives
// both copies the same parts and bodies, read back by independent readers, and the parts are the mail's own.
#include "odd_mime_mailbox.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::SessionSettings;

/// The rows read_parts.py prints for `args`, keyed by their first column.
std::map<std::string, std::vector<std::string>> ReadParts(const std::string& args)
{
    // ok starts false, so the expectation below fails unless the script run reports success. A
    // later row with the same first column replaces an earlier one in the map.
    bool ok = false;
    std::map<std::string, std::vector<std::string>> rows;
    for (auto& row : test::ReadScriptRows("read_parts.py", args, &ok))
        rows[row[0]] = std::move(row);
    EXPECT_TRUE(ok) << args;
    return rows;
}

// Each parameter carries three things: a name used as the test suffix, the save type, and the
// reader mode handed to read_parts.py.
class LineEndAgreement : public ::testing::TestWithParam<test::SaveTypeCase> {};

TEST_P(LineEndAgreement, BothCopiesGiveTheMailsTheirOwnParts)
{
    const test::SaveTypeCase& c = GetParam();
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    // Both mailboxes are built by the same call with only the line ending changed, and both are
    // saved by the one SaveAs call.
    bench.AddMbox("in/lf.mbox", test::OddMimeMailbox("\n"));
    bench.AddMbox("in/crlf.mbox", test::OddMimeMailbox("\r\n"));
    const fs::path out = bench.dir / "out";
    const SaveTally tally = test::SaveAs(bench, settings, out, c.type);
    const std::size_t mails = test::OddMimeMails().size();
    // Both mailboxes go through one save, so every odd mail is counted twice: for N mails, 2N are
    // saved and none fail.
    EXPECT_EQ(tally.saved, static_cast<int>(2 * mails));
    EXPECT_EQ(tally.failed, 0);

    std::map<std::string, std::vector<std::string>> copies[2];
    for (int k = 0; k < 2; ++k) {
        const std::string box = k == 0 ? "lf.mbox" : "crlf.mbox";
        // A separate PST store is found by its name prefix, LF or CRLF; rfind at position 0 is a
        // starts-with test. A name starting CRLF does not start with LF, so the two never clash.
        // Each copy gets its own reader work folder.
        if (c.type == SAVE_SEPARATE_PST) {
            fs::path pst;   // the store named after the mailbox
            for (const auto& e : fs::directory_iterator(out))
                if (e.path().filename().string().rfind(k == 0 ? "LF" : "CRLF", 0) == 0)
                    pst = e.path();
            ASSERT_FALSE(pst.empty()) << box;
            copies[k] = ReadParts("pst " + test::Quote(pst) + " " + test::Quote(bench.dir / ("work" + std::to_string(k))));
        } else
            copies[k] = ReadParts(std::string(c.readerMode) + " " + test::Quote(out / box));
    }
    // The two maps must match key for key and column for column, bodies and attachment lists
    // included.
    EXPECT_EQ(copies[0], copies[1]);

    const auto& rows = copies[1];
    // An attachment entry is a name, a colon and a byte size, so a PDF reads as "invoice.pdf:"
    // followed by the size of kOddMimePdf.
    const std::string pdf = ":" + std::to_string(test::kOddMimePdf.size());
    // RTF and HTML output gives one row per mail, keyed "<number>.<mode>" such as "1.rtf". There
    // is also one "~attachments" row, hence mails + 1.
    if (std::string(c.readerMode) == "rtf" || std::string(c.readerMode) == "html") {
        ASSERT_EQ(rows.size(), mails + 1);
        const std::string first = rows.at(std::string("1.") + c.readerMode)[1];
        EXPECT_NE(first.find("Invoice attached."), std::string::npos) << first;
        EXPECT_EQ(first.find("--B1"), std::string::npos) << first;   // no raw MIME shown as the body
        EXPECT_NE(rows.at(std::string("5.") + c.readerMode)[1].find("Note text."), std::string::npos);
        EXPECT_NE(rows.at(std::string("6.") + c.readerMode)[1].find("Dear Sir"), std::string::npos);
        EXPECT_NE(rows.at(std::string("7.") + c.readerMode)[1].find("Just text."), std::string::npos);
        // Column 3 of the "~attachments" row lists the saved files. Inner.msg is checked by name
        // only, and note.txt at 10 bytes.
        const std::string files = rows.at("~attachments")[3];
        for (const std::string& name : {"invoice.pdf" + pdf, "scan.pdf" + pdf, std::string("Inner.msg:"),
                                        std::string("note.txt:10")})
            EXPECT_NE(files.find(name), std::string::npos) << files;
        return;
    }
    // Other readers give one row per subject: the subject, the body, a third column and the
    // attachment list. The forwarded mail's list holds msg:Inner.
    ASSERT_EQ(rows.size(), mails);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Small t part", {"Small t part", "Invoice attached.", "0", "invoice.pdf" + pdf}},
        {"PDF only", {"PDF only", "", "0", "scan.pdf" + pdf}},
        {"Forwarded", {"Forwarded", "See the mail below.", "0", "msg:Inner"}},
        {"Plain", {"Plain", "Just text.", "0", ""}},
        {"Named inline note", {"Named inline note", "Note text.", "0", "note.txt:10,scan.pdf" + pdf}},
        {"No blank line", {"No blank line", "Dear Sir: hello\\nsecond line", "15", ""}},
    };
    for (const auto& [subject, row] : expected) {
        // An EML file is the mail as it stands: which part is its body is the reader's choice there.
        if (c.type == SAVE_EML && (subject == "Named inline note" || subject == "No blank line"))
            continue;
        EXPECT_EQ(rows.at(subject), row) << subject;
    }
    // The delivery report's attachment column, index 3, is left unchecked.
    const std::vector<std::string>& report = rows.at("Delivery report");
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1], "Delivery failed.");
    EXPECT_EQ(report[2], "0");
}

// The lambda names each instance after its case, so results read as
// Types/LineEndAgreement.BothCopiesGiveTheMailsTheirOwnParts/Eml and so on.
INSTANTIATE_TEST_SUITE_P(Types, LineEndAgreement,
                         ::testing::Values(test::SaveTypeCase{"Eml", SAVE_EML, "eml"},
                                           test::SaveTypeCase{"Pst", SAVE_SEPARATE_PST, "pst"},
                                           test::SaveTypeCase{"Msg", SAVE_MSG, "msg"},
                                           test::SaveTypeCase{"Rtf", SAVE_RTF, "rtf"},
                                           test::SaveTypeCase{"Html", SAVE_HTML, "html"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt
