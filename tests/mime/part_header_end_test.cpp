// Part headers that run into their content: where the empty line is put back, byte for byte.
#include "cdo/part_header_end.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vt {
namespace {

// Each case pairs the mail's Content-Type and the body below its header with the body expected
// once the missing empty lines are put back.
struct EndCase {
    const char* name;
    std::string contentType;
    std::string body;
    std::string expected;   // empty: the body needs nothing
};

// Names the case in test lists: its bytes would hold addresses that change from run to run.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PartHeaderEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(PartHeaderEndTest, PutsBackTheEmptyLineWhereAHeaderRunsIntoItsContent)
{
    const EndCase& c = GetParam();
    std::string fixed = "untouched";
    // EndPartHeaders returns true only when it has written a corrected body into `fixed`. The
    // "untouched" seed shows that on false it leaves the output alone.
    const bool changed = EndPartHeaders(c.body, c.contentType, fixed);
    EXPECT_EQ(changed, !c.expected.empty());
    EXPECT_EQ(fixed, c.expected.empty() ? std::string("untouched") : c.expected);
}

// The cases expect an empty line to be added after a part's last field, after a folded line
// starting with a tab, at once when a part has no field, or before a boundary that ends the
// header. "Dear Sir: x" counts as content, since a blank comes before its colon. Nested multiparts
// and attached mail headers, matched without regard to case, are covered too. Nothing changes for
// a non-multipart type, a preamble, a "-- " signature line, or a header already ended by a line of
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Mime, PartHeaderEndTest,
    ::testing::Values(
        EndCase{"crlf_text_right_after_the_field", "multipart/mixed; boundary=b",
                "--b\r\nContent-Type: text/plain\r\nHello,\r\nmore\r\n--b--\r\n",
                "--b\r\nContent-Type: text/plain\r\n\r\nHello,\r\nmore\r\n--b--\r\n"},
        EndCase{"lf_and_a_colon_after_blanks", "multipart/mixed; boundary=b",
                "--b\nContent-Type: text/plain\n\tcharset=us-ascii\nDear Sir: x\n--b--\n",
                "--b\nContent-Type: text/plain\n\tcharset=us-ascii\n\nDear Sir: x\n--b--\n"},
        EndCase{"part_without_any_field", "multipart/mixed; boundary=b", "--b\nplain words\n--b--\n",
                "--b\n\nplain words\n--b--\n"},
        EndCase{"header_ended_by_the_next_boundary", "multipart/mixed; boundary=b",
                "--b\nContent-Type: text/plain\n--b\n\nx\n--b--\n", "--b\nContent-Type: text/plain\n\n--b\n\nx\n--b--\n"},
        EndCase{"nested_multipart_and_attached_mail", "multipart/mixed; boundary=b",
                "--b\nContent-Type: multipart/alternative; boundary=c\n\n--c\nContent-Type: text/plain\ninner\n--c--\n"
                "--b\nContent-Type: message/rfc822\n\nSubject: in\nInner body\n--b--\n",
                "--b\nContent-Type: multipart/alternative; boundary=c\n\n--c\nContent-Type: text/plain\n\ninner\n--c--\n"
                "--b\nContent-Type: message/rfc822\n\nSubject: in\n\nInner body\n--b--\n"},
        EndCase{"every_header_has_its_empty_line", "multipart/mixed; boundary=b",
                "--b\nContent-Type: text/plain\n\nNot: a header here\nwords\n--b--\n", ""},
        EndCase{"no_multipart", "text/plain", "Content-Type: x\nwords\n", ""},
        EndCase{"preamble_is_no_header", "multipart/mixed; boundary=b", "This is a preamble\n--b\n\nx\n--b--\n", ""},
        EndCase{"attached_mail_with_both_empty_lines", "multipart/mixed; boundary=b",
                "--b\nContent-Type: message/rfc822\n\nSubject: in\n\nInner body\n--b--\n", ""},
        EndCase{"attached_mail_named_in_capitals", "multipart/mixed; boundary=b",
                "--b\nContent-Type: MESSAGE/RFC822\n\nSubject: in\nInner body\n--b--\n",
                "--b\nContent-Type: MESSAGE/RFC822\n\nSubject: in\n\nInner body\n--b--\n"},
        EndCase{"signature_dashes_are_no_boundary", "multipart/mixed; boundary=b",
                "--b\nContent-Type: text/plain\n\nx\n-- \nA. Sender\n--b--\nepilogue words\n", ""},
        EndCase{"header_ended_by_a_line_of_blanks", "multipart/mixed; boundary=b",
                "--b\nContent-Type: text/plain\n \t\r\nwords\n--b--\n", ""},
        EndCase{"second_part_lacks_it", "multipart/mixed; boundary=b",
                "--b\nContent-Type: text/plain\n\nx\n--b\nContent-Type: text/plain\ny\n--b--\n",
                "--b\nContent-Type: text/plain\n\nx\n--b\nContent-Type: text/plain\n\ny\n--b--\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// CutAfterBoundaryLines gives the offset at which to cut a body that holds more than maxLines of
// its own boundary lines. When no cut is needed, it gives the body's size.
TEST(BoundaryLineBound, OnlyTheMailsOwnBoundaryLinesCountTowardsTheCut)
{
    const std::string type = "multipart/mixed; boundary=b";
    struct Case {
        const char* name;
        std::string body;
        std::size_t maxLines;
        std::size_t cut;  // npos: the whole body
    };
    // The closing "--b--" counts as one of its three boundary lines.
    const std::string three = "--b\n\nx\n--b\n\ny\n--b--\n";
    // With a bound of 2, the cut falls at the newline before the third boundary line. Lines such
    // as "--x" are not this mail's boundary and do not count.
    const Case cases[] = {
        {"within_the_bound", three, 3, std::string::npos},
        {"past_the_bound", three, 2, three.find("\n--b--")},
        {"dash_lines_that_are_no_boundaries", "--b\n\n--x\n--y\n--z\n--b--\n", 2, std::string::npos},
        {"no_multipart", "--b\n--b\n--b\n", 1, std::string::npos},
    };
    for (const Case& c : cases) {
        // This attaches the case name to any failure reported in this iteration.
        SCOPED_TRACE(c.name);
        // Only "no_multipart" gets a text/plain type, so its "--b" lines count for nothing and no
        // cut is made.
        const std::size_t cut = CutAfterBoundaryLines(c.body, c.name == std::string("no_multipart") ? "text/plain" : type,
                                                      c.maxLines);
        // npos in a case stands for the whole body's size.
        EXPECT_EQ(cut, c.cut == std::string::npos ? c.body.size() : c.cut);
    }
}

}  // namespace
}  // namespace vt
