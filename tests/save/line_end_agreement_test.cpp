// Mails of odd but common MIME shapes saved from an LF and from a CRLF copy of one mailbox: every save type gives
// both copies the same parts and bodies, read back by independent readers, and the parts are the mail's own.
#include "save/eml_save.h"
#include "save/pst_save.h"
#include "odd_mime_mailbox.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::Options;
using test::SessionSettings;

/// The rows read_parts.py prints for `args`, keyed by their first column.
std::map<std::string, std::vector<std::string>> ReadParts(const std::string& args)
{
    const std::string script = std::string(VT_SOURCE_DIR) + "/tests/save/read_parts.py";
    bool ok = false;
    const std::string text = test::RunCommand("python3 " + test::Quote(script) + " " + args + " 2>&1", &ok);
    EXPECT_TRUE(ok) << args << "\n" << text;
    std::map<std::string, std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> fields;
        std::size_t at = start;
        for (;;) {
            const std::size_t tab = text.find('\t', at);
            if (tab == std::string::npos || tab > end) {
                fields.push_back(text.substr(at, end - at));
                break;
            }
            fields.push_back(text.substr(at, tab - at));
            at = tab + 1;
        }
        rows[fields[0]] = fields;
        start = end + 1;
    }
    return rows;
}

struct SaveCase {
    const char* name;
    int type;
    const char* readerMode;   // read_parts.py's mode for the output folder
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class LineEndAgreement : public ::testing::TestWithParam<SaveCase> {};

TEST_P(LineEndAgreement, BothCopiesGiveTheMailsTheirOwnParts)
{
    const SaveCase& c = GetParam();
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    bench.AddMbox("in/lf.mbox", test::OddMimeMailbox("\n"));
    bench.AddMbox("in/crlf.mbox", test::OddMimeMailbox("\r\n"));
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    const SaveTally tally = c.type == SAVE_EML
                                ? SaveEmlThreadProc(bench.Context(), EmlSaveOptions{FromFsPath(out), false})
                                : SaveThreadProc(bench.Context(), Options(out, c.type), settings.Make());
    EXPECT_EQ(tally.saved, 10);
    EXPECT_EQ(tally.failed, 0);

    std::map<std::string, std::vector<std::string>> copies[2];
    for (int k = 0; k < 2; ++k) {
        const std::string box = k == 0 ? "lf.mbox" : "crlf.mbox";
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
    EXPECT_EQ(copies[0], copies[1]);

    const auto& rows = copies[1];
    const std::string pdf = ":" + std::to_string(test::kOddMimePdf.size());
    if (std::string(c.readerMode) == "rtf" || std::string(c.readerMode) == "html") {
        ASSERT_EQ(rows.size(), 6u);
        const std::string first = rows.at(std::string("1.") + c.readerMode)[1];
        EXPECT_NE(first.find("Invoice attached."), std::string::npos) << first;
        EXPECT_EQ(first.find("--B1"), std::string::npos) << first;   // no raw MIME shown as the body
        EXPECT_NE(rows.at(std::string("5.") + c.readerMode)[1].find("Just text."), std::string::npos);
        const std::string files = rows.at("~attachments")[3];
        for (const std::string& name : {"invoice.pdf" + pdf, "scan.pdf" + pdf, std::string("Inner.msg:")})
            EXPECT_NE(files.find(name), std::string::npos) << files;
        return;
    }
    ASSERT_EQ(rows.size(), 5u);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Small t part", {"Small t part", "Invoice attached.", "0", "invoice.pdf" + pdf}},
        {"PDF only", {"PDF only", "", "0", "scan.pdf" + pdf}},
        {"Forwarded", {"Forwarded", "See the mail below.", "0", "msg:Inner"}},
        {"Plain", {"Plain", "Just text.", "0", ""}},
    };
    for (const auto& [subject, row] : expected)
        EXPECT_EQ(rows.at(subject), row) << subject;
    const std::vector<std::string>& report = rows.at("Delivery report");
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[1], "Delivery failed.");
    EXPECT_EQ(report[2], "0");
}

INSTANTIATE_TEST_SUITE_P(Types, LineEndAgreement,
                         ::testing::Values(SaveCase{"Eml", SAVE_EML, "eml"}, SaveCase{"Pst", SAVE_SEPARATE_PST, "pst"},
                                           SaveCase{"Msg", SAVE_MSG, "msg"}, SaveCase{"Rtf", SAVE_RTF, "rtf"},
                                           SaveCase{"Html", SAVE_HTML, "html"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt
