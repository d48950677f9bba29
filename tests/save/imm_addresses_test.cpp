// ".imm" mails rebuilt with their attachment files keep the sender's and every recipient's display name and
// address: read back from every save type, they equal those of the same mail saved without attachments.
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::SessionSettings;

/// Names in Latin, Cyrillic, Japanese and Greek script, as encoded words, raw UTF-8 and a quoted string.
const std::string kPeople =
    "From: =?iso-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.de>\r\n"
    "To: \"Imm, Eve\" <eve@example.com>, \xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2"
    " <ivan@example.ru>,\r\n =?utf-8?B?5bGx55SwIOWkqumDjg==?= <taro@example.jp>\r\n"
    "Cc: \xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82 <nikos@example.gr>, plain@example.org\r\n";

/// Two mails with the same people: "Rebuilt" names an attachment file, "Kept" names none.
std::string ImmMailbox()
{
    return "MIME-Version: 1.0\r\n" + kPeople + "Subject: Rebuilt\r\nDate: Tue, 02 Jan 2024 10:15:00 +0000\r\n\r\n"
           "See the file.\r\n[%ImFilePath%]report.txt\r\n\r\n"
           "MIME-Version: 1.0\r\n" + kPeople + "Subject: Kept\r\nDate: Tue, 02 Jan 2024 10:16:00 +0000\r\n\r\n"
           "No file.\r\n";
}

/// read_people.py's rows for `args`: per subject, its "role name address" lines.
std::map<std::string, std::vector<std::string>> ReadPeople(const std::string& args)
{
    bool ok = false;
    std::map<std::string, std::vector<std::string>> people;
    for (const auto& row : test::ReadScriptRows("read_people.py", args, &ok, "/usr/bin/python3")) {
        std::string line;
        for (std::size_t k = 1; k < row.size(); ++k) line += (k > 1 ? "\t" : "") + row[k];
        people[row[0]].push_back(line);
    }
    EXPECT_TRUE(ok) << args;
    return people;
}

class ImmAddresses : public ::testing::TestWithParam<test::SaveTypeCase> {};

TEST_P(ImmAddresses, RebuiltMailKeepsEveryNameAndAddress)
{
    const test::SaveTypeCase& c = GetParam();
    CSaveBench bench;
    SessionSettings settings(bench.dir / "settings.ini");
    bench.AddImm("in/box.imm", ImmMailbox(), {{"report.txt", "the report"}});
    const fs::path out = bench.dir / "out";
    const SaveTally tally = test::SaveAs(bench, settings, out, c.type);
    EXPECT_EQ(tally.saved, 2);
    std::string args = std::string(c.readerMode) + " ";
    if (c.type == SAVE_SEPARATE_PST) {
        fs::path pst;
        for (const auto& e : fs::directory_iterator(out)) pst = e.path();
        args += test::Quote(pst) + " " + test::Quote(bench.dir / "work");
    } else {
        args += test::Quote(out / "box.imm");
    }
    const auto people = ReadPeople(args);
    ASSERT_EQ(people.count("Rebuilt"), 1u) << args;
    ASSERT_EQ(people.count("Kept"), 1u) << args;
    std::vector<std::string> kept = people.at("Kept");
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = {
        "Cc\t\xce\x9d\xce\xaf\xce\xba\xce\xbf\xcf\x82\tnikos@example.gr",
        "Cc\tplain@example.org\tplain@example.org",
        "From\tJ\xc3\xb6rg M\xc3\xbcller\tjoerg@example.de",
        "To\tImm, Eve\teve@example.com",
        "To\t\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd \xd0\x9f\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2\tivan@example.ru",
        "To\t\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e\ttaro@example.jp",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);   // the mail saved as it is
    std::vector<std::string> rebuilt = people.at("Rebuilt");
    std::sort(rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(rebuilt, expected);
}

INSTANTIATE_TEST_SUITE_P(Types, ImmAddresses,
                         ::testing::Values(test::SaveTypeCase{"Eml", SAVE_EML, "eml"},
                                           test::SaveTypeCase{"Pst", SAVE_SEPARATE_PST, "pst"},
                                           test::SaveTypeCase{"Msg", SAVE_MSG, "msg"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt
