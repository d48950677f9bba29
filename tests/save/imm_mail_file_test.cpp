// The save engines' mail files of ".imm" mails: a mail big enough to be copied in pieces is rebuilt with its
// attachment files byte for byte as the same mail cut whole is.
#include "save_test_support.h"

#include "jobs/mail_cutter.h"
#include "jobs/repaired_mail_copy.h"
#include "mailbox/imm_rebuild.h"
#include "save/mail_file_writer.h"
#include "rebuilt_mail.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ImmMailFile, ABigMailCopiedInPiecesIsRebuiltAsTheWholeMailIs)
{
    struct Case {
        const char* name;
        const char* eol;
        std::size_t bodyBytes;  ///< the body's filler, before the marker lines
    };
    // The cases cover a small mail cut whole, one mail exactly at the piecewise size, and an LF
    // mail sized so its marker lines fall near the end of a piece.
    const Case cases[] = {
        {"small, cut whole", "\r\n", 1000},
        {"big, CR LF", "\r\n", kPiecewiseMailSize},
        {"big, LF, markers cut by a piece's end", "\n", 17 * kMailCutPiece - 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string eol = c.eol;
        std::string mail = "MIME-Version: 1.0" + eol + "From: Bob <bob@y.org>" + eol + "Subject: Big" + eol + eol;
        // Each filler line is 100 bytes with its line end, so the body grows to the first multiple
        // of 100 at or above bodyBytes.
        for (std::size_t filled = 0; filled < c.bodyBytes; filled += 100)
            mail += std::string(100 - eol.size(), 'b') + eol;
        // missing.bin has no file in the attachments folder, so the rebuild must cope with a
        // marker that points nowhere.
        mail += "[%ImFilePath%]-a.bin" + eol + "[%ImFilePath%]missing.bin" + eol + "[%ImFilePath%]b.txt" + eol;
        CSaveBench bench;
        // Because 17 and 256 share no factor, k * 17 % 256 takes every byte value, NUL included,
        // so the attachment is fully binary.
        std::string binary(3 * 57 * 16384 + 11, '\0');
        for (std::size_t k = 0; k < binary.size(); ++k)
            binary[k] = static_cast<char>(k * 17 % 256);
        bench.AddImm("in/box.imm", mail, {{"a.bin", binary}, {"b.txt", "text"}});
        const MboxFileEntry& entry = bench.model.entries.back();
        ASSERT_EQ(MailCount(*entry.pMboxFile), 1u);

        const fs::path whole = bench.dir / "whole.eml";
        std::ofstream(whole, std::ios::binary) << mail;
        std::vector<std::wstring> entries{L"-a.bin", L"missing.bin", L"b.txt"};
        // The reference is the same mail written whole and rebuilt directly with the same three
        // marker entries.
        ASSERT_TRUE(RebuildImmMail(FromFsPath(whole), entries, entry.pMboxFile->m_attachmentsFolder));

        const fs::path target = bench.dir / "1.eml";
        // Writes mail 0 of the mailbox to the target path; holdsBytes false means the result comes
        // back as a file and not held in memory.
        const MailFileResult written =
            WriteMailToFile(MailSource{entry.pMboxFile.get(), true, true}, 0, FromFsPath(target));
        ASSERT_TRUE(written.written) << written.reason;
        EXPECT_FALSE(written.holdsBytes);
        const std::string rebuilt = ReadAll(target);
        EXPECT_NE(rebuilt.find("multipart/mixed"), std::string::npos);
        // Both rebuilds are compared with their MIME boundaries removed, so the boundary text is
        // the only thing allowed to differ.
        EXPECT_TRUE(test::WithoutBoundaries(rebuilt) == test::WithoutBoundaries(ReadAll(whole)))
            << rebuilt.size() << " bytes against " << fs::file_size(whole);
    }
}

}  // namespace
}  // namespace vt
