// The HTML report: its exact bytes for two mails, the escaping of hostile cell texts, and write failures.
#include "save/html_report.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vt {
namespace {

// Serves a fixed seven-column table to the report functions. The header names are built in and the
// cells come from the stored rows. Nothing checks the ranges: col must be 0 to 6 and row below
// RowCount().
class Rows : public CReportRows {
public:
    explicit Rows(std::vector<std::array<std::wstring, 7>> rows) : m_rows(std::move(rows)) {}
    int ColumnCount() const override { return 7; }
    std::size_t RowCount() const override { return m_rows.size(); }
    std::wstring HeaderText(int col) const override
    {
        static const wchar_t* const names[] = {L"S.No.", L"Item Type", L"Attachment", L"To",
                                               L"From",  L"Subject",   L"Date/Time"};
        return names[col];
    }
    std::wstring_view CellText(std::size_t row, int col) const override
    {
        // The view points into m_rows and is valid only while this object lives.
        return m_rows[row][static_cast<std::size_t>(col)];
    }

private:
    std::vector<std::array<std::wstring, 7>> m_rows;
};

// Writes each wchar_t as two bytes, low byte first, which is UTF-16LE for characters below
// 0x10000; for example L'A' becomes 0x41 0x00. Bits above 16 are dropped.
std::string Le(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return out;
}

// The second row leaves Attachment and Subject empty, to show how empty cells are written.
const Rows kTwoMails({{L"1", L"Email", L"Yes", L"bob@example.org", L"ann@example.org", L"Minutes", L"12/14/2026"},
                      {L"2", L"Email", L"", L"ann@example.org", L"bob@example.org", L"", L"12/15/2026"}});

TEST(HtmlReport, TwoMailsGiveTheHeaderRowAndTwoRowsOfSevenCells)
{
    test::TempDir dir;
    const auto path = dir / "report.html";
    ASSERT_EQ(WriteHtmlReport(FromUtf8(path.string()), kTwoMails).status, TextFileStatus::Written);
    const std::wstring text =
        L"<html><head><title>Velmora Tidewell Report</title></head><body>"
        L"<TABLE BORDER=1>\r\n"
        L" <TR>\r\n"
        L"  <TH>S.No.</TH>\r\n  <TH>Item Type</TH>\r\n  <TH>Attachment</TH>\r\n  <TH>To</TH>\r\n"
        L"  <TH>From</TH>\r\n  <TH>Subject</TH>\r\n  <TH>Date/Time</TH>\r\n"
        L"</TR>\r\n"
        L" <TR>\r\n"
        L"  <TD>1</TD>\r\n  <TD>Email</TD>\r\n  <TD>Yes</TD>\r\n  <TD>bob@example.org</TD>\r\n"
        L"  <TD>ann@example.org</TD>\r\n  <TD>Minutes</TD>\r\n  <TD>12/14/2026</TD>\r\n"
        L" </TR>\r\n"
        L" <TR>\r\n"
        L"  <TD>2</TD>\r\n  <TD>Email</TD>\r\n  <TD>&nbsp;</TD>\r\n  <TD>ann@example.org</TD>\r\n"
        L"  <TD>bob@example.org</TD>\r\n  <TD>&nbsp;</TD>\r\n  <TD>12/15/2026</TD>\r\n"
        L" </TR>\r\n"
        L"</TABLE>\r\n"
        L"</body></html>";
    // The expected file is the UTF-16LE byte order mark FF FE followed by the text. Lines end in
    // CR LF, and each empty cell holds &nbsp;.
    EXPECT_EQ(test::ReadAll(path), "\xFF\xFE" + Le(text));
}

TEST(HtmlReport, GridExportIsTheTableAlone)
{
    std::wstring table;
    // With no rows, only the header row is written, and there is no html, head or body wrapper
    // around it.
    AppendHtmlTable(table, Rows({}));
    EXPECT_EQ(table,
              L"<TABLE BORDER=1>\r\n <TR>\r\n  <TH>S.No.</TH>\r\n  <TH>Item Type</TH>\r\n  <TH>Attachment</TH>\r\n"
              L"  <TH>To</TH>\r\n  <TH>From</TH>\r\n  <TH>Subject</TH>\r\n  <TH>Date/Time</TH>\r\n</TR>\r\n</TABLE>\r\n");
}

TEST(HtmlReport, NoTextOfAMailCanAddMarkup)
{
    struct Case {
        const wchar_t* cell;
        const wchar_t* written;
    };
    // An existing entity is escaped again, both quote kinds are escaped, an empty cell becomes
    // &nbsp;, and a single space is kept as it is.
    const Case cases[] = {
        {L"</td><script>alert(1)</script>", L"&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {L"AT&amp;T", L"AT&amp;amp;T"},
        {L"a < b & c", L"a &lt; b &amp; c"},
        {L"\"quoted\" 'single'", L"&quot;quoted&quot; &#39;single&#39;"},
        {L"", L"&nbsp;"},
        {L" ", L" "},
    };
    for (const auto& c : cases) {
        std::wstring out;
        AppendHtmlCell(out, c.cell);
        EXPECT_EQ(out, c.written) << ToUtf8(c.cell);
    }
}

TEST(HtmlReport, HostileSubjectStaysInsideItsCell)
{
    test::TempDir dir;
    const auto path = dir / "report.html";
    const Rows rows({{L"1", L"Email", L"", L"x", L"y", L"</td><script>alert(1)</script>", L"d"}});
    ASSERT_EQ(WriteHtmlReport(FromUtf8(path.string()), rows).status, TextFileStatus::Written);
    const std::string bytes = test::ReadAll(path);
    // The file is UTF-16LE, so the search uses the encoded form of the text.
    EXPECT_EQ(bytes.find(Le(L"<script")), std::string::npos);
    EXPECT_NE(bytes.find(Le(L"  <TD>&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;</TD>\r\n")), std::string::npos);
}

TEST(HtmlReport, FailuresGiveTheSystemsReason)
{
    // A missing parent folder gives CannotCreate. On /dev/full the file opens but writing fails,
    // which gives WriteFailed. Each carries the system's error text.
    const TextFileResult none = WriteHtmlReport(L"/nonexistent-folder/r.html", kTwoMails);
    EXPECT_EQ(none.status, TextFileStatus::CannotCreate);
    EXPECT_EQ(ToUtf8(none.error), "No such file or directory");
    const TextFileResult full = WriteHtmlReport(L"/dev/full", kTwoMails);
    EXPECT_EQ(full.status, TextFileStatus::WriteFailed);
    EXPECT_EQ(ToUtf8(full.error), "No space left on device");
}

}  // namespace
}  // namespace vt
