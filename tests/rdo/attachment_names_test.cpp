// Attachment file names taken from mails: long names, unusable names, direction controls, device names, names
// already taken, and links placed at the target.
#include "rdo/rdo_session.h"
#include "rdo/safe_file_name.h"

#include "os/file_system.h"
#include "os/text_convert.h"
#include "rdo_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vt::rdo {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

/// A mail with one attachment per (raw Content-Disposition parameter, body) pair.
std::string MailWithAttachments(const std::vector<std::pair<std::string, std::string>>& parts)
{
    // The first part is a plain "body" text, so the attachment built from the first pair is entry
    // 1 of the item's attachment collection. Each parameter is pasted raw after "attachment; ",
    // which lets a case use quoted, RFC 2231 or deliberately unusable forms.
    std::string mail = "From: a@example.com\nTo: b@example.com\nSubject: names\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nbody\n";
    for (const auto& [param, body] : parts)
        mail += "--B\nContent-Type: application/octet-stream\nContent-Disposition: attachment; " + param +
                "\n\n" + body + "\n";
    return mail + "--B--\n";
}

// Imports one mail into a fresh PST inside its own temporary folder and prepares an empty output
// folder. Members are built in declaration order, so tmp must stay declared before session, whose
// settings path lies inside tmp.
struct Imported {
    TempFolder tmp;
    RDOSession session{tmp / L"settings.ini"};
    MailItemObject item;
    std::wstring out;

    explicit Imported(const std::string& mail)
    {
        WriteFile(tmp / L"m.eml", mail);
        session.OpenPstFile(tmp / L"s.pst");
        item = session.StandardFolder(kFolderInbox).GetItemCollection().CreateItem();
        item.ImportFromFile(tmp / L"m.eml", kImportRfc822);
        // The trailing separator lets tests build a target by plain concatenation, as in out +
        // name, and later strip the folder again with substr(out.size()).
        out = WithTrailingSeparator(tmp / L"out");
        CreateFolderTree(out);
    }
};

// True for any character in the embedding and override range U+202A..U+202E, the isolate range
// U+2066..U+2069, or the marks U+200E and U+200F.
bool HasDirectionControl(const std::wstring& s)
{
    for (wchar_t c : s)
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F)
            return true;
    return false;
}

std::string Repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// One row per kind of name: the raw parameter, and what the written file's name must satisfy.
struct NameCase {
    const char* what;
    std::string param;
    std::function<bool(const std::wstring&)> ok;
};

// The first case's name is 296 'n' bytes plus ".pdf", which makes 300 bytes. The check asks for
// fewer than 256 UTF-8 bytes while keeping the extension.
TEST(AttachmentNames, EachNameIsWrittenUnderAUsableName)
{
    // In the second case each "%C3%A4" decodes to one two-byte character. Rejecting U+FFFD catches
    // a name that was cut in the middle of a character.
    const std::vector<NameCase> cases = {
        {"300-byte name keeps its extension", "filename=\"" + Repeat('n', 296) + ".pdf\"",
         [](const std::wstring& n) { return ToUtf8(n).size() < 256 && n.ends_with(L".pdf"); }},
        {"long UTF-8 name cut on a character boundary",
         "filename*=UTF-8''" + [] { std::string s; for (int i = 0; i < 120; ++i) s += "%C3%A4"; return s; }() + ".txt",
         [](const std::wstring& n) { return ToUtf8(n).size() < 256 && n.ends_with(L".txt") && n.find(0xFFFD) == std::wstring::npos; }},
        {"right-to-left override dropped", "filename*=UTF-8''invoice%E2%80%AEfdp.exe",
         [](const std::wstring& n) { return !HasDirectionControl(n) && n.ends_with(L".exe"); }},
        {"isolates and marks dropped", "filename*=UTF-8''a%E2%81%A6b%E2%80%8Fc%E2%81%A9.txt",
         [](const std::wstring& n) { return n == L"abc.txt"; }},
        {"device name", "filename=\"CON\"", [](const std::wstring& n) { return n != L"CON" && !n.empty(); }},
        {"device name with extension", "filename=\"con.txt\"",
         [](const std::wstring& n) { return n != L"con.txt" && n.ends_with(L".txt"); }},
        {"numbered device name", "filename=\"Lpt1.log\"", [](const std::wstring& n) { return n != L"Lpt1.log"; }},
        {"device name with blanks before the dot", "filename=\"aux .doc\"",
         [](const std::wstring& n) { return n != L"aux .doc" && n.ends_with(L".doc"); }},
        {"ordinary name kept", "filename=\"report.pdf\"", [](const std::wstring& n) { return n == L"report.pdf"; }},
        {"name only like a device", "filename=\"console.txt\"", [](const std::wstring& n) { return n == L"console.txt"; }},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own fixture, so the written names can never clash with a file left by
        // an earlier case.
        Imported m(MailWithAttachments({{c.param, "DATA"}}));
        AttachmentObject att = m.item.GetAttachmentCollection().GetEntry(1);
        ASSERT_FALSE(att.IsNull());
        const std::wstring name = att.GetAttachmentFileName();
        EXPECT_TRUE(c.ok(name)) << ToUtf8(name);
        std::wstring written;
        ASSERT_EQ(att.WriteToFile(m.out + name, &written), 1) << m.session.GetLastErrorText();
        EXPECT_EQ(ReadFile(written), "DATA");
        // written holds the full path. Removing the output folder prefix leaves only the file
        // name, which is checked with the same rule as the reported name.
        EXPECT_TRUE(c.ok(written.substr(m.out.size()))) << ToUtf8(written);
    }
}

// "..", "." and blanks cannot be used as names, and two attachments share "same.txt". Five
// distinct paths and five distinct contents show that no write replaced another.
TEST(AttachmentNames, UnusableAndRepeatedNamesDoNotOverwriteEachOther)
{
    Imported m(MailWithAttachments({{"filename=\"..\"", "one"},
                                    {"filename=\".\"", "two"},
                                    {"filename=\"   \"", "three"},
                                    {"filename=\"same.txt\"", "four"},
                                    {"filename=\"same.txt\"", "five"}}));
    AttachmentCollection atts = m.item.GetAttachmentCollection();
    ASSERT_EQ(atts.GetEntryCount(), 5);
    std::set<std::wstring> paths;
    std::set<std::string> contents;
    for (int j = 1; j <= 5; ++j) {
        AttachmentObject att = atts.GetEntry(j);
        std::wstring written;
        ASSERT_EQ(att.WriteToFile(m.out + att.GetAttachmentFileName(), &written), 1) << j;
        paths.insert(written);
        contents.insert(ReadFile(written));
    }
    EXPECT_EQ(paths.size(), 5u);
    EXPECT_EQ(contents, (std::set<std::string>{"one", "two", "three", "four", "five"}));
    // Attachments are written in collection order, so the "four" attachment reaches "same.txt"
    // first and the "five" attachment has to take another name.
    EXPECT_EQ(ReadFile(m.out + L"same.txt"), "four") << "the first one keeps the plain name";
}

// The output folder holds a plain file at a.txt, a link at b.txt that points outside the folder,
// and a link at c.txt whose target does not exist. No write may change the old file, the link
// targets, or create the missing target.
TEST(AttachmentNames, AFileOrLinkAtTheTargetIsNeverWrittenThrough)
{
    Imported m(MailWithAttachments({{"filename=\"a.txt\"", "new"}, {"filename=\"b.txt\"", "new"}}));
    namespace fs = std::filesystem;
    ASSERT_TRUE(WriteFile(m.out + L"a.txt", "old"));
    ASSERT_TRUE(WriteFile(m.tmp / L"outside.txt", "outside"));
    fs::create_symlink(ToFsPath(m.tmp / L"outside.txt"), ToFsPath(m.out + L"b.txt"));
    fs::create_symlink(ToFsPath(m.tmp / L"nowhere.txt"), ToFsPath(m.out + L"c.txt"));  // dangling

    AttachmentCollection atts = m.item.GetAttachmentCollection();
    std::wstring written;
    ASSERT_EQ(atts.GetEntry(1).WriteToFile(m.out + L"a.txt", &written), 1);
    // The old file occupies the requested name, so a different path has to be reported in written.
    EXPECT_NE(written, m.out + L"a.txt");
    EXPECT_EQ(ReadFile(written), "new");
    EXPECT_EQ(ReadFile(m.out + L"a.txt"), "old");
    ASSERT_EQ(atts.GetEntry(2).WriteToFile(m.out + L"b.txt", &written), 1);
    EXPECT_EQ(ReadFile(m.tmp / L"outside.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(ToFsPath(written)));
    // Writing entry 2 a second time is enough: only the target name and the dangling link matter
    // here, not the attachment's content.
    ASSERT_EQ(atts.GetEntry(2).WriteToFile(m.out + L"c.txt", &written), 1);
    EXPECT_FALSE(FileExists(m.tmp / L"nowhere.txt"));
}

}  // namespace
}  // namespace vt::rdo
