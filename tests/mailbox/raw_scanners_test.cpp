// Raw header values and ".imm" attachment markers of a mail in memory.
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vt {
namespace {

enum class Field { From, To, Subject };

// Passes the string's bytes with their length rather than as a terminated C string, so cases whose
// value runs to the very end of the data, or that hold bytes above 0x7F, reach the getter
// unchanged.
std::wstring Scan(Field field, const std::string& data)
{
    switch (field) {
    case Field::From:
        return CMboxFile::GetRawFrom(data.data(), data.size());
    case Field::To:
        return CMboxFile::GetRawTo(data.data(), data.size());
    case Field::Subject:
        return CMboxFile::GetRawSubject(data.data(), data.size());
    }
    // Reached only for a value outside the three enumerators; returning an empty value keeps every
    // path of the function returning.
    return {};
}

// One row of the header table. The name becomes the gtest case name through the lambda closing the
// instantiation, so each must be unique and usable as an identifier.
struct RawCase {
    const char* name;
    Field field;
    std::string data;
    // Compared whole, so the leading blank after the colon and any trailing carriage return are
    // part of the expected value; the getters neither trim, unfold nor decode.
    std::wstring expected;
};

class RawHeaderTable : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawHeaderTable, GivesTheRawValue)
{
    const RawCase& c = GetParam();
    EXPECT_EQ(Scan(c.field, c.data), c.expected);
}

// Together the cases fix the rules. A value is found only once the data is at least 8 bytes for
// From, 5 for To and 10 for Subject: "From: a" (7) gives nothing and "From: ab" (8) gives " ab". A
// name that ends the data is not found. Names match exactly in case and only at a line start. A
// name followed directly by LF is passed over for the next one, but a lone CR counts as the value.
// The mbox "From " line is no match, and each byte widens to one wide character.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawHeaderTable,
    ::testing::Values(
        RawCase{"FromAtStartKeepsBlankAndCarriageReturn", Field::From, "From: Ann <a@b>\r\nTo: x\r\n", L" Ann <a@b>\r"},
        RawCase{"EmptyFromIsPassedOver", Field::From, "From:\nX: 1\nFrom: second\n", L" second"},
        RawCase{"CarriageReturnAloneIsTheValue", Field::From, "From:\r\nFrom: second\n", L"\r"},
        RawCase{"SevenBytesAreNotScanned", Field::From, "From: a", L""},
        RawCase{"EightBytesAreScanned", Field::From, "From: ab", L" ab"},
        RawCase{"FiveBytesOfToAreScanned", Field::To, "To:ab", L"ab"},
        RawCase{"FourBytesOfToAreNot", Field::To, "To:a", L""},
        RawCase{"NineBytesOfSubjectAreNot", Field::Subject, "Subject:a", L""},
        RawCase{"TenBytesOfSubjectAre", Field::Subject, "Subject:ab", L"ab"},
        RawCase{"LaterLine", Field::Subject, "From: a\r\nSubject: Hello\r\n\r\nbody", L" Hello\r"},
        RawCase{"ExactCaseOnly", Field::Subject, "SUBJECT: a\nsubject: b\nSubject: c\n", L" c"},
        RawCase{"AllCapitalsNeverMatch", Field::To, "TO: a\nto: b\n", L""},
        RawCase{"MboxSeparatorIsNoFromField", Field::From, "From a@b Mon\nX: 1\n\nbody\n", L""},
        RawCase{"NoFoldingNoDecoding", Field::Subject, "Subject: =?utf-8?q?a?=\r\n b\r\n", L" =?utf-8?q?a?=\r"},
        RawCase{"ValueRunsToTheEnd", Field::To, "X: 1\nTo: last", L" last"},
        RawCase{"FieldNotAtLineStart", Field::To, "X-To: a\nReply-To: b\n", L""},
        RawCase{"BytesAreWidenedOneByOne", Field::Subject, "Subject: \xc3\xa9\xff\n", L" \u00c3\u00a9\u00ff"},
        RawCase{"LastWindowEndsBeforeTheLastByte", Field::To, "xxxxx\nTo:", L""},
        RawCase{"EmptyData", Field::From, "", L""}),
    [](const auto& info) { return std::string(info.param.name); });

// A null pointer with zero length gives an empty value instead of a read.
TEST(RawHeader, NullDataGivesAnEmptyValue)
{
    EXPECT_EQ(CMboxFile::GetRawFrom(nullptr, 0), L"");
}

// One row of the marker table: result is what CollectImmAttachments returns, 1 when a marker was
// taken and 0 otherwise in these cases, and entries lists the text after each marker in the order
// found.
struct MarkerCase {
    const char* name;
    std::string data;
    int result;
    std::vector<std::wstring> entries;
};

class MarkerTable : public ::testing::TestWithParam<MarkerCase> {};

/// The piecewise scan of `data` in pieces of `piece` bytes, as a mail copied in pieces is scanned.
std::pair<bool, std::vector<std::wstring>> ScanInPieces(const std::string& data, std::size_t piece)
{
    // A fresh scanner on each call, so nothing carries over from one piece size to the next.
    CImmMarkerScanner scanner;
    // The last piece is cut short by std::min: 20 bytes in pieces of 13 feed 13 bytes, then 7.
    // Empty data makes no Feed call at all.
    for (std::size_t at = 0; at < data.size(); at += piece)
        scanner.Feed(data.data() + at, std::min(piece, data.size() - at));
    std::vector<std::wstring> entries;
    // Finish is called once after the last Feed. Its bool is compared with result == 1 by the
    // callers, and the entries it fills must equal what the whole-buffer call collects.
    const bool found = scanner.Finish(entries);
    return {found, entries};
}

// 1 and 2 split every marker, 13 to 16 place piece ends around the 14-byte marker, and 1000
// exceeds most inputs. size_t(-1) feeds all data in one step, because at + piece then reaches the
// largest size_t and ends the loop.
constexpr std::size_t kPieceSizes[] = {1, 2, 13, 14, 15, 16, 1000, std::size_t(-1)};

TEST_P(MarkerTable, CollectsTheEntries)
{
    const MarkerCase& c = GetParam();
    CMboxFile file;
    // The whole-buffer result is checked against the table first, then every piecewise scan must
    // give the same bool and entries.
    EXPECT_EQ(file.CollectImmAttachments(c.data.data(), c.data.size()), c.result);
    EXPECT_EQ(file.m_attachmentEntries, c.entries);
    for (const std::size_t piece : kPieceSizes) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(ScanInPieces(c.data, piece), std::make_pair(c.result == 1, c.entries));
    }
}

// The cases show four rules. A marker counts only when at least one byte follows it, so a marker
// filling the last 14 bytes is not found. An entry runs from just after the marker to the next CR
// or LF or to the end of the data. A second marker on the same line stays inside the first entry
// and also opens its own, giving "a.txt[%ImFilePath%]b.txt" and then "b.txt". Matching is exact in
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerTable,
    ::testing::Values(
        MarkerCase{"FourteenBytesAreTooFew", "[%ImFilePath%]", 0, {}},
        MarkerCase{"MarkerFillingTheLastBytesIsNotFound", "text\n[%ImFilePath%]", 0, {}},
        MarkerCase{"OneByteAfterTheMarker", "[%ImFilePath%]a", 1, {L"a"}},
        MarkerCase{"LineEndRightAfterGivesAnEmptyEntry", "[%ImFilePath%]\r\n", 1, {L""}},
        MarkerCase{"LineFeedRightAfterGivesAnEmptyEntry", "[%ImFilePath%]\nx", 1, {L""}},
        MarkerCase{"DashesStayInTheEntry", "body\r\n[%ImFilePath%]--C:\\att\\report.pdf\r\nmore\r\n", 1,
                   {L"--C:\\att\\report.pdf"}},
        MarkerCase{"TwoMarkersOnOneLine", "[%ImFilePath%]a.txt[%ImFilePath%]b.txt\r\n", 1,
                   {L"a.txt[%ImFilePath%]b.txt", L"b.txt"}},
        MarkerCase{"MarkersOnTwoLines", "[%ImFilePath%]a\n[%ImFilePath%]b\n", 1, {L"a", L"b"}},
        MarkerCase{"ExactCaseOnly", "[%imfilepath%]a\r\n[%IMFILEPATH%]b\r\n", 0, {}},
        MarkerCase{"EntryRunsToTheEnd", "xx[%ImFilePath%]name", 1, {L"name"}},
        MarkerCase{"BytesAreWidenedOneByOne", "[%ImFilePath%]\xe9t\xe9.doc\n", 1, {L"\u00e9t\u00e9.doc"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries are appended to m_attachmentEntries, not replaced, so a second call on the same object
// doubles the list to a, b, a, b.
TEST(ImmMarkers, CollectingTwiceKeepsEveryEntryTwice)
{
    const std::string mail = "[%ImFilePath%]a\r\n[%ImFilePath%]b\r\n";
    CMboxFile file;
    EXPECT_EQ(file.CollectImmAttachments(mail.data(), mail.size()), 1);
    EXPECT_EQ(file.CollectImmAttachments(mail.data(), mail.size()), 1);
    EXPECT_EQ(file.m_attachmentEntries, (std::vector<std::wstring>{L"a", L"b", L"a", L"b"}));
}

TEST(ImmMarkers, HostileLinesStayBounded)
{
    // A line packed with markers would otherwise keep a copy of its whole rest per marker.
    const std::string packed = [] {
        std::string s;
        for (int i = 0; i < 1100; ++i)
            s += "[%ImFilePath%]";
        // The trailing x gives the last of the 1100 markers a following byte, so every marker is a
        // candidate and the cap on the number of entries is reached.
        return s + "x";
    }();
    CMboxFile file;
    EXPECT_EQ(file.CollectImmAttachments(packed.data(), packed.size()), 1);
    ASSERT_EQ(file.m_attachmentEntries.size(), kMaxAttachmentEntriesPerMail);
    // The first entry is the rest of the line after the first marker, cut to the length limit, so
    // it begins with the second marker.
    EXPECT_EQ(file.m_attachmentEntries.front().size(), kMaxAttachmentEntryLength);
    EXPECT_EQ(file.m_attachmentEntries.front().substr(0, 14), L"[%ImFilePath%]");
}

TEST(ImmMarkers, PiecesGiveWhatTheWholeMailGives)
{
    // Markers cut by every piece end, lines longer than an entry keeps, a line packed past the most entries,
    // and a marker that ends the data.
    std::string mixed;
    // i * 7 % 23 gives padding from 0 to 22 bytes (i = 4 gives 5), shifting each marker against
    // the piece ends. i % 3 picks CRLF, LF or no line end, and the last joins the next marker onto
    // the same line.
    for (int i = 0; i < 40; ++i)
        mixed += std::string(static_cast<std::size_t>(i * 7 % 23), 'x') + "[%ImFilePath%]-f" + std::to_string(i) +
                 (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "");
    std::string packed;
    // Every fifth marker gets an X inside it and does not match, so the packed line mixes real and
    // broken markers well past the entry cap.
    for (int i = 0; i < 1100; ++i)
        packed += "[%Im" + std::string(i % 5 == 0 ? "X" : "") + "FilePath%]";
    const std::string inputs[] = {
        mixed,
        packed + "x\r\n[%ImFilePath%]after",
        "[%ImFilePath%]" + std::string(5000, 'n') + "\r\n[%ImFilePath%]b\r\n",
        "a[%ImFilePath%]b[%ImFilePath%]",
        "[[%ImFilePath%][%ImFilePath%]]\n",
    };
    for (const std::string& data : inputs)
        for (const std::size_t piece : kPieceSizes) {
            SCOPED_TRACE(std::to_string(data.size()) + " bytes in pieces of " + std::to_string(piece));
            CMboxFile file;
            // The reference comes from a fresh CMboxFile each time, because entries accumulate
            // across calls on one object.
            const bool found = file.CollectImmAttachments(data.data(), data.size()) == 1;
            EXPECT_EQ(ScanInPieces(data, piece), std::make_pair(found, file.m_attachmentEntries));
        }
}

}  // namespace
}  // namespace vt
