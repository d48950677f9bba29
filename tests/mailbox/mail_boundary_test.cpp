// The boundary check against the file: every offset a scan records holds in the file it scanned, whatever the
// file's lines; a file whose bytes moved fails it.
#include "mailbox_test_util.h"

#include "mailbox/mbox_file.h"

#include <random>

namespace vt {
namespace {

using test::CTempDir;

/// A file of random lines from the pieces the two index rules look at, with CR LF, LF or CR line ends mixed.
std::string RandomMailbox(std::mt19937& random, int lines)
{
    static const char* const pieces[] = {"MIME-Version: 1.0", "From: a@b", "To: c@d", "Subject: s", "", "body",
                                         "From x Mon Jan  1 00:00:00 2024", "Received: r", "x", ">From y"};
    static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
    std::uniform_int_distribution<int> piece(0, 9), end(0, 4), length(0, 30);
    std::string out;
    for (int i = 0; i < lines; ++i) {
        out += pieces[piece(random)];
        if (piece(random) == 0)
            out += std::string(static_cast<std::size_t>(length(random)), 'y');
        out += ends[end(random)];
    }
    return out;
}

TEST(MailBoundary, EveryOffsetAScanRecordsHoldsInTheFileItScanned)
{
    std::mt19937 random(20261216);
    CTempDir dir;
    std::size_t checked = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = RandomMailbox(random, 5 + round % 120);
        for (const bool imm : {false, true}) {
            for (const bool mapped : {false, true}) {
                const std::wstring path = dir.Write(imm ? "box.imm" : "box.mbox", bytes);
                CMboxFile reader;
                ASSERT_EQ(reader.OpenMailbox(path), 1);
                reader.m_bAllowMapping = mapped;
                ProcessBusyFlag().Set(1);
                imm ? reader.BuildImmIndex(path) : reader.BuildMboxIndex();
                ProcessBusyFlag().Set(0);
                const auto& offsets = reader.m_offsets;
                for (std::size_t k = 0; k < offsets.size(); ++k) {
                    EXPECT_TRUE(reader.HoldsBoundaryAt(offsets[k], k > 0 ? offsets[k - 1] : 0))
                        << (imm ? "imm" : "mbox") << " round " << round << " offset " << k << " of "
                        << offsets.size();
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 3000u);
}

TEST(MailBoundary, OffsetsOfNoKnownRuleAndTheFileEndsAlwaysHold)
{
    CTempDir dir;
    CMboxFile reader;
    ASSERT_EQ(reader.OpenMailbox(dir.Write("box.mbox", "no mail here\n")), 1);
    reader.m_offsets = {0, 5, 13};
    EXPECT_TRUE(reader.HoldsBoundaryAt(5, 0));  // set by hand: nothing to check against
    reader.m_indexFormat = MailboxFormat::Mbox;
    EXPECT_FALSE(reader.HoldsBoundaryAt(5, 0));
    EXPECT_TRUE(reader.HoldsBoundaryAt(0, 0));
    EXPECT_TRUE(reader.HoldsBoundaryAt(13, 5));   // the end of the file
    EXPECT_FALSE(reader.HoldsBoundaryAt(14, 5));  // past it
}

}  // namespace
}  // namespace vt
