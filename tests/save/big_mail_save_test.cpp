// One big mail (an attachment of 40 MiB, a mail of about 55 MB) saved with every save type and read back: the
// EML file is the mail as the one-buffer cut gives it, byte for byte; the attachment that comes back from the PST (readpst), the MSG (olefile),
// and the RTF and HTML attachment files has the length and CRC-32 of the one sent.
#include "jobs/mail_cutter.h"
#include "mailbox/base64.h"
#include "mailbox/content_type_fix.h"
#include "save/eml_save.h"
#include "save/item_export_save.h"
#include "save/pst_save.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <zlib.h>

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::CSaveBench;
using test::SessionSettings;

constexpr std::size_t kAttachment = 40u << 20;

struct BigMail {
    std::string mail;      ///< as it stands in the mailbox, without the separator before it
    std::string checksum;  ///< "length:crc32" of the attachment
};

const BigMail& TheBigMail()
{
    static const BigMail big = [] {
        std::string payload(kAttachment, '\0');
        std::uint32_t x = 987654321u;
        for (char& c : payload) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        char sum[40];
        std::snprintf(sum, sizeof sum, "%zu:%08lx", payload.size(),
                      crc32(0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
        std::string b64;
        EncodeBase64(b64, reinterpret_cast<const std::uint8_t*>(payload.data()), static_cast<int>(payload.size()));
        BigMail m;
        m.checksum = sum;
        m.mail = "From big@example.com Mon Jan  1 10:00:00 2024\r\n"
                 "From: Big <big@example.com>\r\nTo: reader@example.com\r\nSubject: The big mail\r\n"
                 "Date: Mon, 01 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n--big\r\nContent-Type: text/plain\r\n\r\n"
                 "A big attachment follows.\r\n--big\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
                 "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        for (std::size_t p = 0; p < b64.size(); p += 76) m.mail.append(b64, p, 76).append("\r\n");
        m.mail += "--big--\r\n";
        return m;
    }();
    return big;
}

std::string FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Checksum(const std::string& bytes)
{
    char sum[40];
    std::snprintf(sum, sizeof sum, "%zu:%08lx", bytes.size(),
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return sum;
}

/// The output of the system's Python (which has the readers' modules) run with `args`; a failed run fails the test.
std::string Python(const std::string& args)
{
    bool ok = false;
    const std::string out = test::RunCommand("/usr/bin/python3 " + args, &ok);
    EXPECT_TRUE(ok) << args;
    return out;
}

/// A mailbox of a small mail, the big one and another small one; the big mail is mail 2.
fs::path AddBigMailbox(CSaveBench& bench)
{
    return bench.AddMbox("in/big.mbox", test::MakeMbox("before", 1) + "\r\n" + TheBigMail().mail + "\r\n" +
                                            test::MakeMbox("after", 1));
}

TEST(BigMailSave, TheEmlFileIsTheMailByteForByte)
{
    CSaveBench bench;
    AddBigMailbox(bench);
    const fs::path out = bench.dir / "out";
    fs::create_directories(out);
    const SaveTally tally = SaveEmlThreadProc(bench.Context(), EmlSaveOptions{FromFsPath(out), false});
    EXPECT_EQ(tally.saved, 3);
    EXPECT_EQ(tally.failed, 0);
    // The same bytes as the one-buffer cut gives (the mail up to the line feed before the next "From " line).
    std::string cut;
    std::wstring reason;
    ASSERT_TRUE(CutMailBytes(*bench.model.entries[0].pMboxFile, 1, cut, reason));
    ASSERT_TRUE(cut.starts_with(TheBigMail().mail));
    const std::string saved = FileBytes(out / "big.mbox" / "2.eml");
    EXPECT_EQ(saved.size(), cut.size());
    EXPECT_TRUE(saved == FixContentType(cut));
}

/// The attachment's "length:crc32" as the reader of `type`'s output gives it back.
std::string AttachmentReadBack(int type, const fs::path& out, const fs::path& work)
{
    if (type == SAVE_SINGLE_PST) {
        const std::string rows = Python(test::Quote(fs::path(VT_SOURCE_DIR) / "tests" / "pst" / "read_back.py") +
                                        " readpst " + test::Quote(out / "Resultant.pst") + " " + test::Quote(work));
        const std::size_t at = rows.find("big.bin:");
        return at == std::string::npos ? rows.substr(0, 2000) : rows.substr(at + 8, TheBigMail().checksum.size());
    }
    if (type == SAVE_MSG) {
        const std::string sum = Python(
            "-c \"import olefile,sys,zlib; o=olefile.OleFileIO(sys.argv[1]); "
            "d=o.openstream('__attach_version1.0_#00000000/__substg1.0_37010102').read(); "
            "print('%d:%08x' % (len(d), zlib.crc32(d)))\" " + test::Quote(out / "big.mbox" / "2.msg"));
        return sum.substr(0, sum.find('\n'));
    }
    return Checksum(FileBytes(out / "big.mbox" / "big.mbox_Attachment" / "big.bin"));
}

TEST(BigMailSave, ThePstAndTheMsgRtfAndHtmlExportsHoldTheWholeAttachment)
{
    for (const int type : {SAVE_SINGLE_PST, SAVE_MSG, SAVE_RTF, SAVE_HTML}) {
        SCOPED_TRACE(type);
        CSaveBench bench;
        SessionSettings settings(bench.dir / "settings.ini");
        AddBigMailbox(bench);
        const fs::path out = bench.dir / "out";
        fs::create_directories(out);
        const SaveTally tally = SaveThreadProc(bench.Context(), test::Options(out, type), settings.Make());
        EXPECT_EQ(tally.saved, 3);
        EXPECT_EQ(tally.failed, 0);
        EXPECT_EQ(AttachmentReadBack(type, out, bench.dir / "read"), TheBigMail().checksum);
        // The workers' temporary mail files, the one of the big mail included, are gone with their folders.
        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(ToFsPath(bench.runState.GetTempWorkFolder())))
            if (e.path().filename() != kStagingStoreName)
                left.insert(e.path().filename().string());
        EXPECT_TRUE(left.empty()) << *left.begin();
    }
}

}  // namespace
}  // namespace vt
