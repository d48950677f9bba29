// The header block that GMime gets: only the fields the import reads, or the block as it is when in doubt.
#include "rdo/lean_header_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vt::rdo {
namespace {

// One block per case, together with the lean block it must become, or nullopt when LeanHeaderBlock
// has to return false.
struct LeanCase {
    const char* name;
    std::string block;
    std::optional<std::string> lean;  ///< nullopt: the block goes to GMime as it is
};

class LeanHeaderBlockCases : public ::testing::TestWithParam<LeanCase> {};

TEST_P(LeanHeaderBlockCases, KeepsWhatTheImportReads)
{
    const LeanCase& c = GetParam();
    // out is filled beforehand, so a false return is also checked to leave out exactly as it was.
    std::string out = "untouched";
    const bool lean = LeanHeaderBlock(c.block, out);
    EXPECT_EQ(lean, c.lean.has_value());
    EXPECT_EQ(out, c.lean.value_or("untouched"));
}

// The first case shows what is kept: only the first Received, and From, Subject, Content-Type,
// Resent-From and X-Priority whatever their case. The second Received, X-Mailer, the folded DKIM
// field and List-Id go. Every nullopt case has either nothing to drop, nothing to keep, or a line
// that cannot safely be read as a field.
const LeanCase kLeanCases[] = {
    {"drops_unread_fields",
     "Received: from a; Tue, 5 Mar 2024 11:00:00 +0000\nReceived: from b; Mon, 4 Mar 2024 09:00:00 +0000\n"
     "X-Mailer: m\nDKIM-Signature: v=1;\n\tb=xyz\nFrom: a@b.c\nsubject: s\ncontent-type: text/plain\n"
     "Resent-From: r@b.c\nX-PRIORITY: 1\nList-Id: <l>\n\n",
     "Received: from a; Tue, 5 Mar 2024 11:00:00 +0000\nFrom: a@b.c\nsubject: s\ncontent-type: text/plain\n"
     "Resent-From: r@b.c\nX-PRIORITY: 1\n\n"},
    {"crlf_and_folded_fields", "To: a@b.c,\r\n c@d.e\r\nX-A: 1\r\n  more\r\nMessage-ID: <m@x>\r\n\r\n",
     "To: a@b.c,\r\n c@d.e\r\nMessage-ID: <m@x>\r\n\r\n"},
    {"nothing_to_drop", "From: a@b.c\nSubject: s\nContent-Type: text/plain\n\n", std::nullopt},
    {"nothing_to_keep", "X-A: 1\nX-B: 2\n\n", std::nullopt},
    {"line_without_colon", "From: a@b.c\nX-A: 1\nnot a field\n\n", std::nullopt},
    {"blank_in_name", "From: a@b.c\nX A: 1\n\n", std::nullopt},
    {"blank_before_colon", "From: a@b.c\nX-A : 1\n\n", std::nullopt},
    {"empty_name", "From: a@b.c\nX-A: 1\n: x\n\n", std::nullopt},
    {"eight_bit_name", "From: a@b.c\nX-\xC3\xA9: 1\n\n", std::nullopt},
    {"starts_with_folded_line", " folded\nFrom: a@b.c\nX-A: 1\n\n", std::nullopt},
    {"zero_byte", std::string("From: a@b.c\nX-A: \0\n\n", 20), std::nullopt},
    {"no_blank_line", "From: a@b.c\nX-A: 1\n", std::nullopt},
    {"blank_line_not_last", "From: a@b.c\nX-A: 1\n\nbody\n", std::nullopt},
};

// Each instance is named after its case's name field, so a failure names the case that failed.
INSTANTIATE_TEST_SUITE_P(Blocks, LeanHeaderBlockCases, ::testing::ValuesIn(kLeanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt::rdo
