// Mails imported from RFC 822 files and exported as Outlook item files, RTF documents and HTML pages, read back
// by independent readers: olefile and msgconvert for ".msg", unrtf for RTF, the page's own structure for HTML.
#include "msg/msg_named_map.h"
#include "msg/msg_writer.h"
#include "exported_mail.h"
#include "msg_test_support.h"
#include "rdo/mapi_tags.h"
#include "rdo/rdo_session.h"

#include "os/file_system.h"
#include "../rdo/rdo_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vt::msg {
namespace {

using rdo::test::ReadFile;
using rdo::test::TempFolder;
using rdo::test::WriteFile;
using namespace test;

// At 700 bytes the picture stays under the 4096-byte mini-stream cut-off, unlike kPdf below, so
// one mail exercises both kinds of storage.
const std::string kPicture = Noise(700, 1);
const std::string kPdf = Noise(9000, 2);  // over the mini-stream cut-off: a stream of its own sectors

// The tests below rely on this layout. The recipients are Bob, carol and Dave, in that order. The
// attachments are chart.png, report.pdf and the inner mail, which has one recipient and one
// attachment of its own. The braces and backslash in subject and body are characters RTF must
// escape. The HTML part carries a conflicting charset declaration, scripts, event handlers and an
// entity-written javascript link, so that the HTML export can be checked for stripping them.
std::string RichMail()
{
    return "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.com>\n"
           "To: Bob Brown <bob@example.com>, carol@example.com\n"
           "Cc: Dave <dave@example.com>\n"
           "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_=E2=98=83_{report}?=\n"
           "Date: Tue, 15 Dec 2026 10:30:00 +0000\n"
           "Message-ID: <rich@example.com>\n"
           "MIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"M\"\n\n"
           "--M\nContent-Type: multipart/related; boundary=\"R\"\n\n"
           "--R\nContent-Type: multipart/alternative; boundary=\"A\"\n\n"
           "--A\nContent-Type: text/plain; charset=utf-8\n\n"
           "Hello Bob,\nthe report {v2} is attached \\ see below.\nGr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\n"
           "--A\nContent-Type: text/html; charset=utf-8\n\n"
           "<html><head><meta charset=\"iso-8859-1\"><script>alert(1)</script><title>t</title></head>"
           "<body onload=\"alert(2)\"><p>Hello <b>Bob</b> &amp; Gr\xC3\xBC\xC3\x9F" "e</p>"
           "<img src=\"cid:pic1@example.com\" alt=\"chart\"><a href=\" java&#x73;cript:alert(3)\">x</a>"
           "<img src=x onerror=\"alert(4)\"><SCRIPT type=text/javascript>alert(5)</SCRIPT></body></html>\n"
           "--A--\n"
           "--R\nContent-Type: image/png; name=\"chart.png\"\nContent-ID: <pic1@example.com>\n"
           "Content-Disposition: inline; filename=\"chart.png\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64Lines(kPicture) +
           "--R--\n"
           "--M\nContent-Type: application/pdf; name=\"report.pdf\"\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\nContent-Transfer-Encoding: base64\n\n" +
           Base64Lines(kPdf) +
           "--M\nContent-Type: message/rfc822\n\n"
           "From: Inner Sender <inner@example.com>\nTo: bob@example.com\nSubject: Inner mail\n"
           "Date: Mon, 14 Dec 2026 09:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"I\"\n\n"
           "--I\nContent-Type: text/plain\n\ninner body\n"
           "--I\nContent-Type: text/plain; name=\"inner.txt\"\nContent-Disposition: attachment; filename=\"inner.txt\"\n\n"
           "inner attachment\n"
           "--I--\n"
           "--M--\n";
}

// Plain substring test, used on dumps whose lines are matched by prefix rather than as whole
// lines.
bool Has(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

// On failure both macros print the missing line and the whole text; ASSERT_HAS also ends the test.
#define EXPECT_HAS(text, line) EXPECT_TRUE(Has(text, line)) << "missing: " << (line) << "\nin:\n" << (text)
#define ASSERT_HAS(text, line) ASSERT_TRUE(Has(text, line)) << "missing: " << (line) << "\nin:\n" << (text)

// ReadMsg("ole") yields one line per item found. "P" lines are properties, named "<storage path>/
// <id><type>" in hex. "H" lines are headers, "S" lines are streams with their sizes, "N" lines are
// named-property entries, and "E" lines are reader errors.
TEST(MsgExport, OlefileReadsStreamsPropertiesRecipientsAttachmentsAndTheAttachedMail)
{
    Exported m(RichMail());
    // Exporting before any check means a failed export shows through the export's EXPECT and
    // through this assert on the first stream.
    const std::string dump = ReadMsg("ole", m.Export(L"1.msg", rdo::kExportMsg));
    ASSERT_HAS(dump, "S __properties_version1.0");

    // Header of the top-level object, the embedded one and their ids.
    EXPECT_HAS(dump, "H / next=3,3 count=3,3");
    // Top-level counts of 3,3 match the rich mail's three recipients and three attachments. The
    // embedded mail's 1,1 matches its single To and its single inner.txt.
    EXPECT_HAS(dump, "H __attach_version1.0_#00000002/__substg1.0_3701000D/ next=1,1 count=1,1");
    EXPECT_HAS(dump, "C / 00020D0B-0000-0000-C000-000000000046");
    EXPECT_HAS(dump, "D __nameid_version1.0");

    // Values, with the size fields checked by the reader ("[ok]").
    EXPECT_HAS(dump, "P / 0037001F = Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x83 {report} [ok]");
    // A property the test never set explicitly, so its presence shows the export fills in the
    // message class from the imported item.
    EXPECT_HAS(dump, "P / 001A001F = IPM.Note [ok]");
    // The dump writes line breaks as a literal backslash-n, so the mail's own backslash appears
    // here unescaped beside them.
    EXPECT_HAS(dump, "P / 1000001F = Hello Bob,\\nthe report {v2} is attached \\ see below.\\nGr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
    EXPECT_HAS(dump, "P / 0E070003 = ");
    EXPECT_HAS(dump, "P / 340D0003 = 262144");
    EXPECT_HAS(dump, "P __recip_version1.0_#00000000/ 3001001F = Bob Brown [ok]");
    EXPECT_HAS(dump, "P __recip_version1.0_#00000000/ 0C150003 = 1");
    EXPECT_HAS(dump, "P __recip_version1.0_#00000001/ 3003001F = carol@example.com [ok]");
    EXPECT_HAS(dump, "P __recip_version1.0_#00000002/ 0C150003 = 2");
    EXPECT_HAS(dump, "P __recip_version1.0_#00000002/ 30000003 = 2");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000000/ 37010102 = " + Digest(kPicture) + " [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000000/ 3712001F = pic1@example.com [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000001/ 37010102 = " + Digest(kPdf) + " [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000001/ 3707001F = report.pdf [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000001/ 0E210003 = 1");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/ 37050003 = 5");
    // The attached mail is stored as a sub-storage, not a byte value, so the reader reports an
    // object rather than a digest.
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/ 3701000D = object size=FFFFFFFF");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/__substg1.0_3701000D/ 0037001F = Inner mail [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/__substg1.0_3701000D/__attach_version1.0_#00000000/ 37010102 = " +
                         Digest("inner attachment") + " [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000002/__substg1.0_3701000D/__recip_version1.0_#00000000/ 3003001F = bob@example.com [ok]");
    // Any reader complaint fails the test, even one the expectations above would miss.
    EXPECT_FALSE(Has(dump, "BAD") || Has(dump, "MISSING") || Has(dump, "\nE ")) << dump;

    // Every property the import set is in the file, with its type.
    const pst::MessageData* data = m.item.GetMessageData();
    ASSERT_NE(data, nullptr);
    for (const pst::Property& p : data->props.All()) {
        char tag[16];
        // Tag text is the id and the type as four hex digits each, matching the dump, e.g. id
        // 0x0037 with type 0x001F gives "0037001F".
        std::snprintf(tag, sizeof tag, "%04X%04X", p.id, static_cast<unsigned>(p.type));
        EXPECT_HAS(dump, std::string("P / ") + tag + " = ");
    }
}

// A second, independent reader: msgconvert rebuilds an .eml, and ReadMsg("eml") dumps it. The dump
// has "H" headers, "T" text, "A" attachment name and digest, and "M" for an embedded mail whose
// lines are indented.
TEST(MsgExport, MsgconvertTurnsTheFileBackIntoTheMail)
{
    Exported m(RichMail());
    const std::wstring msg = m.Export(L"2.msg", rdo::kExportMsg);
    const std::wstring eml = m.tmp / L"2.eml";
    const std::string log = RunCommand("cd '" + ToUtf8(m.tmp.Path()) + "' && msgconvert --outfile '" + ToUtf8(eml) + "' '" +
                                    ToUtf8(msg) + "'",
                                true);
    ASSERT_TRUE(FileExists(eml)) << log;
    const std::string dump = ReadMsg("eml", eml);
    EXPECT_HAS(dump, "H Subject: Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x83 {report}");
    EXPECT_HAS(dump, "juergen@example.com");
    EXPECT_HAS(dump, "H To: ");
    EXPECT_HAS(dump, "bob@example.com");
    // Only the first two body lines are matched, leaving out the non-ASCII tail.
    EXPECT_HAS(dump, "T Hello Bob,\\nthe report {v2} is attached \\ see below.");
    EXPECT_HAS(dump, "A report.pdf " + Digest(kPdf));
    EXPECT_HAS(dump, "A chart.png " + Digest(kPicture));
    EXPECT_HAS(dump, "M embedded");
    EXPECT_HAS(dump, "  H Subject: Inner mail");
    EXPECT_HAS(dump, "  A inner.txt " + Digest("inner attachment"));
}

// 3 MiB plus 17 bytes, so the payload spans many regular sectors and ends partway through its last
// one.
TEST(MsgExport, LargeAttachmentsArriveWhole)
{
    const std::string big = Noise(3 * 1024 * 1024 + 17, 3);
    Exported m("From: a@example.com\nTo: b@example.com\nSubject: big\nMIME-Version: 1.0\n"
               "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nsee attached\n"
               "--B\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"big.bin\"\n"
               "Content-Transfer-Encoding: base64\n\n" + Base64Lines(big) + "--B--\n");
    const std::wstring msg = m.Export(L"big.msg", rdo::kExportMsg);
    // The same file is read by both readers: olefile checks the stream bytes, and msgconvert
    // checks that the attachment survives conversion whole.
    EXPECT_HAS(ReadMsg("ole", msg), "P __attach_version1.0_#00000000/ 37010102 = " + Digest(big) + " [ok]");
    const std::wstring eml = m.tmp / L"big.eml";
    RunCommand("cd '" + ToUtf8(m.tmp.Path()) + "' && msgconvert --outfile '" + ToUtf8(eml) + "' '" + ToUtf8(msg) + "'");
    EXPECT_HAS(ReadMsg("eml", eml), "A big.bin " + Digest(big));
}

TEST(MsgExport, CompoundFilesOfEverySizeReadBack)
{
    // An empty value, the largest that goes to the mini stream, the smallest with sectors of its own, one past
    // the 109 allocation-table sectors the header can name (8 MiB), and forty attachments in one storage's tree.
    const std::size_t sizes[] = {0, 4095, 4096, (8u << 20) + 5};
    pst::MessageData data;
    data.props.SetString(rdo::tag::kMessageClass, u"IPM.Note");
    data.props.SetString(rdo::tag::kSubject, u"sizes");
    std::vector<std::string> payloads;
    for (int i = 0; i < 40; ++i) {
        // Attachments 0 to 3 take the boundary sizes; the other 36 are 104 to 139 bytes, all in
        // the mini stream, to fill one storage's directory tree.
        payloads.push_back(Noise(i < 4 ? sizes[i] : 100 + i, 10 + i));
        pst::AttachmentData att;
        att.props.SetInt32(rdo::tag::kAttachMethod, rdo::tag::kAttachByValue);
        std::u16string name = u"file";
        // Widens the ASCII digits of i into the UTF-16 name, e.g. 12 gives u"file12".
        for (const char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
        att.props.SetString(rdo::tag::kAttachLongFilename, name + u".bin");
        att.data = payloads.back();
        data.attachments.push_back(att);
    }
    TempFolder tmp;
    std::string error;
    // WriteMsgFile works from the message data alone, with no session or store, so the sizes are
    // set exactly rather than through an import.
    ASSERT_TRUE(WriteMsgFile(data, tmp / L"s.msg", error)) << error;
    const std::string dump = ReadMsg("ole", tmp / L"s.msg");
    EXPECT_HAS(dump, "P / 0037001F = sizes [ok]");
    for (int i = 0; i < 40; ++i) {
        char prefix[64];
        // Attachment storages are numbered in eight hex digits, so i = 10 looks for "#0000000A".
        std::snprintf(prefix, sizeof prefix, "P __attach_version1.0_#%08X/ ", i);
        EXPECT_HAS(dump, std::string(prefix) + "37010102 = " + Digest(payloads[i]) + " [ok]");
        EXPECT_HAS(dump, std::string(prefix) + "3707001F = file" + std::to_string(i) + ".bin [ok]");
    }
    // The dump is only cut short in the failure message, to keep the output readable.
    EXPECT_FALSE(Has(dump, "BAD") || Has(dump, "MISSING") || Has(dump, "\nE ")) << dump.substr(0, 4000);
}

// Properties with id 0 are named. The writer gives them ids from 0x8000 in order of first use:
// X-Custom 8000, 0x8554 8001, 0x8506 8002, Keywords 8003. A name already seen, like the inner
// mail's 0x8554, reuses its id.
TEST(MsgExport, NamedPropertiesGetIdsAndTheirMap)
{
    pst::MessageData data;
    data.props.SetString(rdo::tag::kMessageClass, u"IPM.Note");
    data.props.SetString(rdo::tag::kSubject, u"named");
    const std::string common("\x08\x20\x06\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    // A name with lid 0 is a string name; an empty string with a lid is a numeric name.
    auto named = [](std::string guid, std::uint32_t lid, std::u16string name) {
        return std::make_shared<pst::NamedPropertyName>(pst::NamedPropertyName{std::move(guid), lid, std::move(name)});
    };
    data.props.Set({0, pst::PropType::Unicode, std::u16string(u"custom value"), named(PsPublicStringsGuid(), 0, u"X-Custom")});
    data.props.Set({0, pst::PropType::Int32, std::int64_t{7}, named(common, 0x8554, u"")});
    data.props.Set({0, pst::PropType::Boolean, std::int64_t{1}, named(common, 0x8506, u"")});
    data.props.Set({0, pst::PropType::MultiUnicode, std::vector<std::u16string>{u"red", u"blue"},
                    named(PsPublicStringsGuid(), 0, u"Keywords")});
    auto inner = std::make_shared<pst::MessageData>();
    inner->props.SetString(rdo::tag::kSubject, u"inner");
    // The inner mail's property is expected to get id 8001, the outer one's, not a new entry in
    // the map.
    inner->props.Set({0, pst::PropType::Int32, std::int64_t{9}, named(common, 0x8554, u"")});  // shares the id
    pst::AttachmentData att;
    att.props.SetInt32(rdo::tag::kAttachMethod, rdo::tag::kAttachEmbeddedMessage);
    att.embedded = inner;
    data.attachments.push_back(att);

    TempFolder tmp;
    std::string error;
    ASSERT_TRUE(WriteMsgFile(data, tmp / L"n.msg", error)) << error;
    const std::string dump = ReadMsg("ole", tmp / L"n.msg");
    EXPECT_HAS(dump, "N 8000 PS_PUBLIC_STRINGS X-Custom");
    EXPECT_HAS(dump, "N 8001 0820060000000000c000000000000046 0x8554");
    EXPECT_HAS(dump, "N 8002 0820060000000000c000000000000046 0x8506");
    EXPECT_HAS(dump, "P / 8000001F = custom value [ok]");
    EXPECT_HAS(dump, "P / 80010003 = 7");
    EXPECT_HAS(dump, "P / 8002000B = 1");
    // Several values: a stream of their lengths (terminator included), then one stream per value.
    EXPECT_HAS(dump, "N 8003 PS_PUBLIC_STRINGS Keywords");
    // Two values, "red" and "blue", give two 4-byte lengths, hence len=8.
    EXPECT_HAS(dump, "P / 8003101F = len=8 crc=");
    // "red" plus its terminator is 4 UTF-16 units, 8 bytes; "blue" is 5 units, 10 bytes.
    EXPECT_HAS(dump, "S __substg1.0_8003101F-00000000 8");
    EXPECT_HAS(dump, "S __substg1.0_8003101F-00000001 10");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000000/__substg1.0_3701000D/ 80010003 = 9");
    // The id-to-name stream of a numeric name: 0x1000 + ((LID ^ (GUID index << 1)) mod 31), GUID index 3.
    char stream[64];
    // For 0x8554 this is 0x8554 ^ 6 = 0x8552 = 34130, and 34130 mod 31 = 30, so the stream is
    // __substg1.0_101E0102.
    std::snprintf(stream, sizeof stream, "S __nameid_version1.0/__substg1.0_%04X0102 ", 0x1000 + ((0x8554u ^ (3u << 1)) % 0x1F));
    EXPECT_HAS(dump, stream);
    // One 16-byte GUID stored, the shared one; the test expects PS_PUBLIC_STRINGS to take no bytes
    // here.
    EXPECT_HAS(dump, "S __nameid_version1.0/__substg1.0_00020102 16");
    // 32 bytes at 8 per entry for the four distinct names; the shared 0x8554 adds no entry.
    EXPECT_HAS(dump, "S __nameid_version1.0/__substg1.0_00030102 32");
    // Each name takes a 4-byte length plus 16 bytes of UTF-16 text: 2 × 20 = 40.
    EXPECT_HAS(dump, "S __nameid_version1.0/__substg1.0_00040102 40");  // "X-Custom" and "Keywords", each padded to 4
}

TEST(MsgExport, AnAttachedMailIsWrittenAsAnItemFileOfItsOwn)
{
    Exported m(RichMail());
    // Entry 3 is the third of the rich mail's three attachments, the attached mail, which the dump
    // lists as #00000002.
    rdo::AttachmentObject att = m.item.GetAttachmentCollection().GetEntry(3);
    ASSERT_TRUE(att.IsEmbeddedMessage());
    EXPECT_EQ(att.GetAttachmentFileName(), L"Inner mail.msg");
    const std::wstring folder = WithTrailingSeparator(m.tmp / L"att");
    CreateFolderTree(folder);
    std::wstring written;
    // The requested path and the path actually written can differ; the written one comes back
    // through the out-parameter.
    ASSERT_EQ(att.WriteToFile(folder + att.GetAttachmentFileName(), &written), 1) << m.session.GetLastErrorText();
    EXPECT_EQ(written, folder + L"Inner mail.msg");
    const std::string dump = ReadMsg("ole", written);
    EXPECT_HAS(dump, "H / next=1,1 count=1,1");
    EXPECT_HAS(dump, "P / 0037001F = Inner mail [ok]");
    EXPECT_HAS(dump, "P __attach_version1.0_#00000000/ 37010102 = " + Digest("inner attachment") + " [ok]");
    // Written again into the same folder: kept apart.
    ASSERT_EQ(att.WriteToFile(folder + att.GetAttachmentFileName(), &written), 1);
    // The second write gets a " (2)" suffix instead of overwriting the first file.
    EXPECT_EQ(written, folder + L"Inner mail (2).msg");
}

// ReadMsg("rtf") gives unrtf's plain-text rendering of the exported document.
TEST(RtfExport, UnrtfReadsTheHeaderLinesAndTheBody)
{
    Exported m(RichMail());
    const std::wstring rtf = m.Export(L"1.rtf", rdo::kExportRtf);
    const std::string text = ReadMsg("rtf", rtf);
    EXPECT_HAS(text, "From: J\xC3\xBCrgen M\xC3\xBCller <juergen@example.com>");
    EXPECT_HAS(text, "Sent: ");
    // Only the year is matched, so the test does not fix the date's format or time zone.
    EXPECT_HAS(text, "2026");
    // Recipients are joined with "; ", with display names where the mail gave them.
    EXPECT_HAS(text, "To: Bob Brown <bob@example.com>; carol@example.com");
    EXPECT_HAS(text, "Cc: Dave <dave@example.com>");
    EXPECT_HAS(text, "Subject: Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x83 {report}");
    EXPECT_HAS(text, "Attachments: report.pdf; Inner mail");
    EXPECT_HAS(text, "the report {v2} is attached \\ see below.");
    EXPECT_HAS(text, "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(RtfExport, AnHtmlOnlyMailShowsItsText)
{
    // The body's bytes are windows-1252, and it has a style and a script whose contents must not
    // appear as text.
    Exported m("From: a@example.com\nTo: b@example.com\nSubject: html only\nMIME-Version: 1.0\n"
               "Content-Type: text/html; charset=windows-1252\n\n"
               "<html><head><style>p{color:red}</style><script>var x=1;</script></head>"
               "<body><p>First \xE9t\xE9 line</p><p>Second&nbsp;line &lt;tag&gt;</p></body></html>\n");
    const std::string text = ReadMsg("rtf", m.Export(L"h.rtf", rdo::kExportRtf));
    EXPECT_HAS(text, "Subject: html only");
    // The single 1252 byte for é must come out as its two-byte UTF-8 form.
    EXPECT_HAS(text, "First \xC3\xA9t\xC3\xA9 line");
    // Entities are decoded, and &nbsp; shows as a plain space in unrtf's output.
    EXPECT_HAS(text, "Second line <tag>");
    EXPECT_FALSE(Has(text, "color:red") || Has(text, "var x")) << text;
}

// Checks the exported page's text; a browser's view of the same page is checked by the Chromium
// test below.
TEST(HtmlExport, ThePageDeclaresUtf8ShowsTheHeaderAndPicturesAndRunsNoScript)
{
    Exported m(RichMail());
    const std::string page = ReadFile(m.Export(L"1.html", rdo::kExportHtml));
    EXPECT_HAS(page, "<meta charset=\"utf-8\">");
    EXPECT_HAS(page, "Content-Security-Policy");
    EXPECT_HAS(page, "script-src 'none'");
    // The only place the rich mail names iso-8859-1 is its meta tag, so its absence shows the tag
    // was dropped, not kept beside the new one.
    EXPECT_FALSE(Has(page, "iso-8859-1")) << "the mail's own charset declaration goes";
    EXPECT_HAS(page, "<th style=\"text-align:left;vertical-align:top;padding-right:1em\">From:</th><td>J\xC3\xBCrgen M\xC3\xBCller &lt;juergen@example.com&gt;</td>");
    EXPECT_HAS(page, ">Subject:</th><td>Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x83 {report}</td>");
    // An exact cell, so the inline chart.png referenced by cid is shown as a picture and not
    // listed among the attachments.
    EXPECT_HAS(page, ">Attachments:</th><td>report.pdf; Inner mail</td>");
    EXPECT_HAS(page, "<p>Hello <b>Bob</b> &amp; Gr\xC3\xBC\xC3\x9F" "e</p>");
    // The cid reference is replaced by the picture's bytes inline, so the page needs no side
    // files.
    EXPECT_HAS(page, "<img src=\"data:image/png;base64," + Base64(kPicture) + "\" alt=\"chart\">");
    // Lowercased so that <SCRIPT> and other case variants are caught by the same lowercase
    // patterns.
    std::string lower = page;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* bad : {"<script", "alert(", "onload", "onerror", "javascript", "java&#x73;cript"})
        EXPECT_FALSE(Has(lower, bad)) << bad << "\n" << page;
}

TEST(HtmlExport, ChromiumRunsNothingOfTheMailAndShowsItsInlinePicture)
{
    if (!FileExists(L"/usr/bin/chromium"))
        GTEST_SKIP() << "chromium is not installed";
    // Uses a real PNG rather than noise, so that Chromium can decode the inline picture.
    const std::string png = SolidPng(120, 60, 0xD0, 0x20, 0x20);
    // Each vector would add a marker to the page if any script of the mail ran.
    const std::string html =
        "<html><head><script>document.title='PW'+'NED0'</script></head>"
        "<body onload=\"document.body.append('PW'+'NED1')\"><p>Visible text</p>"
        "<img src=\"cid:red@example.com\" id=pic>"
        "<img src=x onerror=\"document.body.append('PW'+'NED2')\">"
        "<svg onload=\"document.body.append('PW'+'NED3')\"></svg>"
        "<iframe srcdoc=\"<script>parent.document.body.append('PW'+'NED4')</script>\"></iframe>"
        "<object data=\"data:text/html,<script>parent.document.body.append('PW'+'NED5')</script>\"></object>"
        "<details open ontoggle=\"document.body.append('PW'+'NED6')\"><summary>s</summary></details>"
        "<style>@import 'javascript:alert(1)';</style>"
        "<scr<script>x</script>ipt>document.body.append('PW'+'NED7')</script>"
        "</body></html>";
    // multipart/related ties the picture's Content-ID to the cid: reference in the HTML part.
    Exported m("From: a@example.com\nTo: b@example.com\nSubject: scripted\nMIME-Version: 1.0\n"
               "Content-Type: multipart/related; boundary=\"R\"\n\n--R\nContent-Type: text/html; charset=utf-8\n\n" +
               html + "\n--R\nContent-Type: image/png\nContent-ID: <red@example.com>\n"
               "Content-Transfer-Encoding: base64\n\n" + Base64Lines(png) + "--R--\n");
    const std::wstring page = m.Export(L"s.html", rdo::kExportHtml);
    const std::string dom = RunCommand("/usr/bin/chromium --headless --no-sandbox --disable-gpu --no-first-run "
                                       "--user-data-dir='" + ToUtf8(m.tmp / L"chromium") + "' "
                                       "--virtual-time-budget=3000 --dump-dom 'file://" + ToUtf8(page) + "'");
    // Checked first, because an empty or failed render would pass the PWNED check without proving
    // anything.
    ASSERT_HAS(dom, "Visible text");
    EXPECT_FALSE(Has(dom, "PWNED")) << dom;
    EXPECT_HAS(dom, "<img src=\"data:image/png;base64," + Base64(png) + "\" id=\"pic\">");
    // The page title comes from the mail's subject, not from the mail's own head, whose script
    // would have replaced it.
    EXPECT_HAS(dom, "<title>scripted</title>");
}

// A text/plain mail: every character of the body and subject must be escaped, including the
// tag-like subject in the title.
TEST(HtmlExport, ATextMailIsEscapedInAPreBlock)
{
    Exported m("From: a@example.com\nTo: b@example.com\nSubject: <b>text</b>\n\n1 < 2 & <script>alert(1)</script>\n");
    const std::string page = ReadFile(m.Export(L"t.html", rdo::kExportHtml));
    EXPECT_HAS(page, "<title>&lt;b&gt;text&lt;/b&gt;</title>");
    EXPECT_HAS(page, "1 &lt; 2 &amp; &lt;script&gt;alert(1)&lt;/script&gt;");
    EXPECT_FALSE(Has(page, "<script")) << page;
}

TEST(ItemExport, ReplacesTheTargetWithoutWritingThroughALinkAndRefusesUnknownTypes)
{
    Exported m(RichMail());
    namespace fs = std::filesystem;
    ASSERT_TRUE(WriteFile(m.tmp / L"outside.txt", "outside"));
    // 1.rtf starts as a link to a file outside the export, so writing through the link would
    // change outside.txt.
    fs::create_symlink(ToFsPath(m.tmp / L"outside.txt"), ToFsPath(m.tmp / L"1.rtf"));
    ASSERT_TRUE(WriteFile(m.tmp / L"2.msg", "an earlier save"));
    m.Export(L"1.rtf", rdo::kExportRtf);
    m.Export(L"2.msg", rdo::kExportMsg);
    // The link's target is unchanged, and the link itself has been replaced by a regular file with
    // the export.
    EXPECT_EQ(ReadFile(m.tmp / L"outside.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(ToFsPath(m.tmp / L"1.rtf")));
    EXPECT_TRUE(ReadFile(m.tmp / L"1.rtf").starts_with("{\\rtf1"));
    EXPECT_TRUE(ReadFile(m.tmp / L"2.msg").starts_with("\xD0\xCF\x11\xE0"));
    // Type 3 is refused: the call returns 0 and leaves no file behind.
    EXPECT_EQ(m.item.ExportToFile(m.tmp / L"x.txt", 3), 0);
    EXPECT_FALSE(FileExists(m.tmp / L"x.txt"));
    // A missing parent folder makes the export fail; it is not created.
    EXPECT_EQ(m.item.ExportToFile(m.tmp / L"missing-folder/1.msg", rdo::kExportMsg), 0);
    // No temporary files are left behind.
    for (const auto& e : fs::directory_iterator(ToFsPath(m.tmp.Path())))
        EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
}

// For each export type the in-memory bytes must equal the file, including the header that is
// written last.
TEST(ItemExport, BytesInMemoryAreTheFileAndWriteWholeReplacesWithoutWritingThroughALink)
{
    Exported m(RichMail());
    namespace fs = std::filesystem;
    for (const int type : {rdo::kExportMsg, rdo::kExportRtf, rdo::kExportHtml}) {
        SCOPED_TRACE(type);
        const std::string file = ReadFile(m.Export(L"export." + std::to_wstring(type), type));
        // Starts non-empty, so a result that appended to the buffer instead of replacing it would
        // not match.
        std::string bytes = "left from before";
        ASSERT_EQ(m.item.ExportToBytes(bytes, type), 1) << m.session.GetLastErrorText();
        // The compound file's header is written last, over its first sector, in memory as in a file.
        EXPECT_EQ(bytes, file);
    }
    std::string bytes = "left from before";
    // An unknown type returns 0 and clears the buffer rather than leaving old content.
    EXPECT_EQ(m.item.ExportToBytes(bytes, 3), 0);
    EXPECT_TRUE(bytes.empty());

    std::string error;
    ASSERT_TRUE(WriteFile(m.tmp / L"outside.txt", "outside"));
    fs::create_symlink(ToFsPath(m.tmp / L"outside.txt"), ToFsPath(m.tmp / L"link.msg"));
    // The old file is longer than what replaces it, so a write that kept the old length would
    // leave a stale tail.
    ASSERT_TRUE(WriteFile(m.tmp / L"old.msg", "an earlier save, longer than the new one"));
    EXPECT_TRUE(ExportFile::WriteWhole(m.tmp / L"new.msg", "new", error)) << error;
    // Like the export, WriteWhole replaces the link itself and leaves outside.txt alone.
    EXPECT_TRUE(ExportFile::WriteWhole(m.tmp / L"link.msg", "via link", error)) << error;
    EXPECT_TRUE(ExportFile::WriteWhole(m.tmp / L"old.msg", "replaced", error)) << error;
    EXPECT_EQ(ReadFile(m.tmp / L"new.msg"), "new");
    EXPECT_EQ(ReadFile(m.tmp / L"outside.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(ToFsPath(m.tmp / L"link.msg")));
    EXPECT_EQ(ReadFile(m.tmp / L"link.msg"), "via link");
    EXPECT_EQ(ReadFile(m.tmp / L"old.msg"), "replaced");
    // A failed write must return false and give a reason.
    EXPECT_FALSE(ExportFile::WriteWhole(m.tmp / L"missing-folder/1.msg", "x", error));
    EXPECT_FALSE(error.empty());
    // No .part temporary survives either the successful or the failed writes.
    for (const auto& e : fs::directory_iterator(ToFsPath(m.tmp.Path())))
        EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
}

}  // namespace
}  // namespace vt::msg
