// The importer's own decoding of part content and base64, checked byte for byte against GMime's decoders.
#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"
#include "rdo/mime_content.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vt::rdo {
namespace {

// Decodes with a single GMime decode step from a zeroed state and never flushes it, so what that
// one step returns is the reference. Decoded base64 is never longer than its input, so text.size()
// + 4 leaves room, and the string is cut to the returned count.
std::string GMimeBase64(const std::string& text)
{
    std::string out(text.size() + 4, '\0');
    int state = 0;
    guint32 save = 0;
    const std::size_t n = g_mime_encoding_base64_decode_step(reinterpret_cast<const unsigned char*>(text.data()),
                                                             text.size(), reinterpret_cast<unsigned char*>(out.data()),
                                                             &state, &save);
    out.resize(n);
    return out;
}

std::string OurBase64(const std::string& text)
{
    // Starts from a five-character prefix to check that AppendBase64Decoded appends after existing
    // content instead of replacing or editing it. The check and substr(5) both rely on "kept:"
    // being five characters long.
    std::string out = "kept:";
    AppendBase64Decoded(text, out);
    EXPECT_EQ(out.substr(0, 5), "kept:");
    return out.substr(5);
}

TEST(MimeBase64, EdgeCasesDecodeAsGMimeDoes)
{
    EnsureGMimeInitialised();
    // Covers padding in the middle or at the end, lone "=", incomplete groups, line breaks and
    // blanks inside groups, bytes outside the alphabet, and 8-bit bytes.
    const char* const cases[] = {
        "", "QQ==", "QUI=", "QUJD", "QUJDRA==", "QQ==QUJD", "QUI=x", "Q=Q=", "Q===", "=", "==QUJD", "QUJ", "Q",
        "QU\nJD\r\nRA\n==\n", " Q U J D ", "QUJD-RA==", "\xC3QUJD\xFF", "////", "++++", "QUJDQUJD\nQUJDQUJD",
        "QUJDQUJ=QUJD", "QUJDQU==", "QUJDQ===", "QUJD\n=", "QUJDRA=\n=",
    };
    for (const char* c : cases)
        EXPECT_EQ(OurBase64(c), GMimeBase64(c)) << "input: " << c;
}

TEST(MimeBase64, RandomTextDecodesAsGMimeDoes)
{
    EnsureGMimeInitialised();
    // Mostly alphabet characters with line breaks, blanks, stray bytes and "=" mixed in.
    const std::string pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/\n\r =-*\x80\xFF";
    // The fixed seed makes a failing input come back on every run. Lengths run from 0 to 199, and
    // since the pool lists the alphabet twice, alphabet characters outnumber the others.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 200, ' ');
        for (char& c : text)
            c = pool[random() % pool.size()];
        // ASSERT stops at the first mismatch, so one bad input is reported instead of thousands.
        ASSERT_EQ(OurBase64(text), GMimeBase64(text)) << "input: " << text;
    }
}

/// The content of every leaf part of `mail`, decoded by GMime's own stream filters.
void CollectReference(GMimeObject* obj, std::vector<std::string>& out)
{
    // Walks multiparts depth first in child order, the same order as CollectOurs, so the two
    // vectors can be compared index by index.
    if (GMIME_IS_MULTIPART(obj)) {
        GMimeMultipart* mp = GMIME_MULTIPART(obj);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            CollectReference(g_mime_multipart_get_part(mp, i), out);
    } else if (GMIME_IS_PART(obj)) {
        // A part with no content wrapper still adds an empty string, so the two vectors keep the
        // same length and order.
        CGObjectPtr<GMimeStream> mem(g_mime_stream_mem_new());
        if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(obj)))
            g_mime_data_wrapper_write_to_stream(content, mem.Get());
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.Get()));
        out.emplace_back(reinterpret_cast<const char*>(bytes->data), bytes->len);
    }
}

void CollectOurs(GMimeObject* obj, std::vector<std::string>& out)
{
    if (GMIME_IS_MULTIPART(obj)) {
        GMimeMultipart* mp = GMIME_MULTIPART(obj);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            CollectOurs(g_mime_multipart_get_part(mp, i), out);
    } else if (GMIME_IS_PART(obj)) {
        // Only leaf parts are decoded. Multiparts contribute their children, and any other object
        // kind adds nothing.
        out.push_back(DecodePartContent(GMIME_PART(obj)));
    }
}

GMimeMessage* Parse(GMimeStream* stream)
{
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    // With a persisted stream, parts refer back to ranges of the parsed stream instead of copying
    // their bytes. DecodePartContent therefore has to read through that stream. The caller owns
    // the returned message, which is null when parsing fails.
    g_mime_parser_set_persist_stream(parser.Get(), TRUE);
    return g_mime_parser_construct_message(parser.Get(), nullptr);
}

std::string Part(const std::string& encoding, const std::string& body)
{
    // Builds one body part under boundary "B". The trailing newline ends the body before the next
    // delimiter line.
    return "--B\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: " + encoding + "\n\n" + body +
           "\n";
}

TEST(MimePartContent, DecodesEveryEncodingAsGMimeFiltersDo)
{
    EnsureGMimeInitialised();
    const std::string mail =
        "From: a@b.c\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"B\"\n\npreamble\n" +
        Part("base64", "SGVsbG8g\nd29ybGQ=\n") + Part("base64", "SGVs\r\nbG8=trailing junk QUJD\n") +
        Part("base64", "SGVsbG") + Part("quoted-printable", "Caf=E9 =\ncr=C3=A8me =3D =ZZ end=\n=") +
        Part("quoted-printable", "soft=\r\nbreak =\r\n=41=4") + Part("7bit", "plain\r\nlines\n") +
        Part("8bit", "caf\xC3\xA9") + Part("binary", std::string("\0\x01\xFF", 3)) +
        Part("x-uuencode", "begin 644 a.txt\n#86)C\n`\nend\n") + Part("bogus", "as is") +
        "--B\nContent-Type: text/plain\n\nno encoding\n--B--\n";
    // Once from the start of the memory, once as a substream after leading bytes (as the parser sees an mbox
    // mail behind its "From " line).
    for (const std::string& lead : {std::string(), std::string("From x@y Mon Jan  1 00:00:00 2024\n")}) {
        // The substream starts after the lead, so part offsets are relative to the substream, not
        // to the start of the byte array. In the second round, with the mbox "From " line, a
        // decoder that used raw array offsets would read the wrong bytes.
        const std::string all = lead + mail;
        GByteArray* array = g_byte_array_new();
        g_byte_array_append(array, reinterpret_cast<const guint8*>(all.data()), static_cast<guint>(all.size()));
        CGObjectPtr<GMimeStream> whole(g_mime_stream_mem_new_with_byte_array(array));
        CGObjectPtr<GMimeStream> sub(g_mime_stream_substream(whole.Get(), static_cast<gint64>(lead.size()),
                                                      static_cast<gint64>(all.size())));
        CGObjectPtr<GMimeMessage> message(Parse(sub.Get()));
        ASSERT_TRUE(message);
        std::vector<std::string> ours, reference;
        CollectOurs(g_mime_message_get_mime_part(message.Get()), ours);
        CollectReference(g_mime_message_get_mime_part(message.Get()), reference);
        // There are eleven leaves: ten Part calls plus the final text/plain part without an
        // encoding header.
        ASSERT_EQ(ours.size(), 11u);
        EXPECT_EQ(ours, reference);
        EXPECT_EQ(ours[0], "Hello world");
        // Index 5 is the 7bit part, after three base64 parts and two quoted-printable parts. Its
        // CR LF and LF must come through unchanged.
        EXPECT_EQ(ours[5], "plain\r\nlines\n");
    }
}

TEST(MimePartContent, ContentParsedFromAFileGoesThroughGMimeStreams)
{
    EnsureGMimeInitialised();
    const std::string mail = "From: a@b.c\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                             "SGVsbG8g\nd29ybGQ=\n";
    // A stream of another kind than memory (here a buffered stream over memory) takes the general path.
    CGObjectPtr<GMimeStream> mem(g_mime_stream_mem_new_with_buffer(mail.data(), mail.size()));
    // Wrapping the memory stream in a buffered stream means the content no longer lives in a
    // memory stream, so decoding cannot take the memory path.
    CGObjectPtr<GMimeStream> buffered(g_mime_stream_buffer_new(mem.Get(), GMIME_STREAM_BUFFER_BLOCK_READ));
    CGObjectPtr<GMimeMessage> message(Parse(buffered.Get()));
    ASSERT_TRUE(message);
    std::vector<std::string> ours;
    CollectOurs(g_mime_message_get_mime_part(message.Get()), ours);
    // The single text/plain leaf decodes from the two base64 lines to "Hello world".
    EXPECT_EQ(ours, std::vector<std::string>{"Hello world"});
}

}  // namespace
}  // namespace vt::rdo
