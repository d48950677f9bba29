// A plain or HTML body read in pieces (as a big body is, from its mail file) makes the same item file, RTF
// document and HTML page, byte for byte, as the same body held whole: pieces cut inside UTF-16 units, surrogate
// pairs, UTF-8 sequences and CR LF pairs.
#include "msg/html_document.h"
#include "msg/msg_writer.h"
#include "msg/rtf_document.h"
#include "os/export_file.h"
#include "rdo/mapi_tags.h"
#include "rdo/rdo_item_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vt::msg {
namespace {

/// Bytes handed on in pieces of a fixed size.
class PiecedBytes : public pst::AttachmentContent {
public:
    PiecedBytes(std::string bytes, std::size_t piece) : m_bytes(std::move(bytes)), m_piece(piece) {}
    /// The UTF-16LE bytes of `text`.
    PiecedBytes(const std::u16string& text, std::size_t piece)
        : PiecedBytes(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2), piece)
    {
    }
    std::uint64_t Size() const override { return m_bytes.size(); }
    bool Read(const pst::BytePieceSink& sink) const override
    {
        for (std::size_t at = 0; at < m_bytes.size(); at += m_piece)
            if (!sink(std::string_view(m_bytes).substr(at, m_piece)))
                return false;
        return true;
    }

private:
    std::string m_bytes;
    std::size_t m_piece;
};

pst::MessageData Mail(pst::PropData body)
{
    pst::MessageData m;
    m.props.SetString(rdo::tag::kMessageClass, u"IPM.Note");
    m.props.SetString(rdo::tag::kSubject, u"big <body> & {text}");
    m.props.SetString(rdo::tag::kSenderName, u"A");
    m.props.Set({rdo::tag::kBody, pst::PropType::Unicode, std::move(body), nullptr});
    m.props.SetInt32(rdo::tag::kInternetCodepage, 65001);
    return m;
}

enum class Export { Msg, Rtf, Html };

std::string Bytes(const pst::MessageData& m, Export type)
{
    ExportFile out;
    out.OpenInMemory();
    std::string error;
    bool ok = false;
    switch (type) {
    case Export::Msg: ok = WriteMsg(m, out, error); break;
    case Export::Rtf: ok = WriteRtfDocument(rdo::ItemDocument(m), out); break;
    case Export::Html: ok = WriteHtmlDocument(rdo::ItemDocument(m), out); break;
    }
    EXPECT_TRUE(ok) << error;
    return out.TakeBytes();
}

/// A text of every kind of character and line break, some lone surrogates among them, a little over `size` units.
std::u16string MixedText(std::size_t size)
{
    const std::u16string unit = u"a\u00E9\u20AC\U0001F600 <&>\"' \\{x} \t\r\n\rz\n\U00010348\xD800q\xDC00";
    std::u16string text;
    for (std::size_t n = 0; text.size() < size; ++n)
        text += unit + std::u16string(n % 5, u'x');
    return text;
}

TEST(BigBodyExport, PiecesMakeTheBytesTheWholeBodyMakes)
{
    // Small texts with pieces of one to seven bytes; a text past the documents' 1 MiB parts with odd pieces.
    struct Case {
        std::size_t units;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {{300, {1, 2, 3, 4, 5, 6, 7}}, {(1u << 20) + 4096, {4093, 65535}}};
    for (const Case& c : cases) {
        const std::u16string text = MixedText(c.units);
        const pst::MessageData whole = Mail(text);
        for (const Export type : {Export::Msg, Export::Rtf, Export::Html}) {
            const std::string want = Bytes(whole, type);
            ASSERT_FALSE(want.empty());
            for (const std::size_t piece : c.pieces) {
                const pst::MessageData pieced = Mail(pst::ValueContent(std::make_shared<PiecedBytes>(text, piece)));
                EXPECT_TRUE(Bytes(pieced, type) == want)
                    << "export " << static_cast<int>(type) << ", " << c.units << " units in pieces of " << piece;
            }
        }
    }
}

pst::MessageData HtmlMail(pst::PropData html, std::int32_t codePage)
{
    pst::MessageData m = Mail(std::u16string());
    m.props.Remove(rdo::tag::kBody);
    m.props.Set({rdo::tag::kHtml, pst::PropType::Binary, std::move(html), nullptr});
    m.props.SetInt32(rdo::tag::kInternetCodepage, codePage);
    return m;
}

TEST(BigBodyExport, HtmlBodyInPiecesMakesTheBytesTheWholeBodyMakes)
{
    // An HTML body left in the mail file: the item file, the RTF document and the page as from the bytes held.
    std::string html = "<html><head><style>p{color:red}</style></head><body>";
    for (int n = 0; html.size() < (1u << 20) + 4096; ++n)
        html += "<p onclick=\"x()\">caf\xE9 \x80 &amp; <b>" + std::to_string(n) + "</b><script>s()</script></p>\r\n";
    html += "</body></html>";
    for (const std::int32_t codePage : {1252, 65001}) {
        const pst::MessageData whole = HtmlMail(html, codePage);
        for (const Export type : {Export::Msg, Export::Rtf, Export::Html}) {
            const std::string want = Bytes(whole, type);
            ASSERT_FALSE(want.empty());
            for (const std::size_t piece : {std::size_t{4093}, std::size_t{65535}}) {
                const pst::MessageData pieced =
                    HtmlMail(pst::ValueContent(std::make_shared<PiecedBytes>(html, piece)), codePage);
                EXPECT_TRUE(Bytes(pieced, type) == want)
                    << "export " << static_cast<int>(type) << ", code page " << codePage << ", pieces of " << piece;
            }
        }
    }
}

TEST(BigBodyExport, ABodyThatCannotBeReadFailsTheExport)
{
    class Unreadable : public pst::AttachmentContent {
    public:
        std::uint64_t Size() const override { return 8; }
        bool Read(const pst::BytePieceSink& sink) const override { return sink(std::string_view("a\0b\0", 4)) && false; }
    };
    for (const pst::MessageData& m : {Mail(pst::ValueContent(std::make_shared<Unreadable>())),
                                      HtmlMail(pst::ValueContent(std::make_shared<Unreadable>()), 65001)}) {
        for (const Export type : {Export::Msg, Export::Rtf, Export::Html}) {
            ExportFile out;
            out.OpenInMemory();
            std::string error;
            const bool ok = type == Export::Msg   ? WriteMsg(m, out, error)
                            : type == Export::Rtf ? WriteRtfDocument(rdo::ItemDocument(m), out)
                                                  : WriteHtmlDocument(rdo::ItemDocument(m), out);
            EXPECT_FALSE(ok) << static_cast<int>(type);
        }
    }
}

}  // namespace
}  // namespace vt::msg
