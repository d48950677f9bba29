// The one classification of a mail's parts that the MIME reader, the import and the preview share.
#include "cdo/gmime_library.h"
#include "cdo/gobject_ptr.h"
#include "cdo/mime_body_classifier.h"
#include "mime_test_util.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt {
namespace {

/// The roles of the parts of `mail` as GMime parses it whole, each as "role:type" in the order of the mail.
std::vector<std::string> Roles(const std::string& mail)
{
    EnsureGMimeInitialised();
    CGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(mail.data(), mail.size()));
    CGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.Get()));
    CGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.Get(), nullptr));
    std::vector<std::string> roles;
    if (!message)
        return roles;
    ClassifyMimeParts(g_mime_message_get_mime_part(message.Get()), [&](GMimeObject* object, MimePartRole role) {
        static const char* const kNames[] = {"text", "html", "inline", "attachment", "mail", "whole"};
        CGText type(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
        roles.push_back(std::string(kNames[static_cast<int>(role)]) + ":" + (type ? type.Get() : "?"));
    });
    return roles;
}

struct RoleCase {
    const char* name;
    std::string mail;
    std::vector<std::string> roles;
    std::wstring text, html;  // the bodies the MIME reader gives for the same mail
};

class MimeBodyClassifierTest : public ::testing::TestWithParam<RoleCase> {};

TEST_P(MimeBodyClassifierTest, GivesEachPartOneRoleAndTheReaderFollowsIt)
{
    const RoleCase& c = GetParam();
    EXPECT_EQ(Roles(c.mail), c.roles);
    auto message = test::OpenMail(c.mail);
    EXPECT_EQ(message->TextBody(), c.text);
    EXPECT_EQ(message->HTMLBody(), c.html);
}

// Where the reader, the import and the preview had rules of their own, these are the ones all three follow now.
INSTANTIATE_TEST_SUITE_P(
    Mime, MimeBodyClassifierTest,
    ::testing::Values(
        RoleCase{"alternative_first_of_each",
                 "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n"
                 "--b\r\nContent-Type: text/html\r\n\r\n<b>H</b>\r\n--b--\r\n",
                 {"text:text/plain", "html:text/html"}, L"T", L"<b>H</b>"},
        // A named part is an attachment even without "attachment" disposition (the preview showed it as the body).
        RoleCase{"named_html_is_no_body",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; name=page.html\r\n"
                 "\r\n<i>page</i>\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n--b--\r\n",
                 {"attachment:text/html", "text:text/plain"}, L"T", L""},
        // The root of a related body is the part "start" names; the other members it refers to are no body
        // (the reader and the preview took the first HTML part).
        RoleCase{"related_start_names_the_root",
                 "Content-Type: multipart/related; boundary=r; start=\"<main@x>\"\r\n\r\n"
                 "--r\r\nContent-Type: text/html\r\nContent-ID: <frame@x>\r\n\r\n<p>frame</p>\r\n"
                 "--r\r\nContent-Type: text/html\r\nContent-ID: <main@x>\r\n\r\n<p>main</p>\r\n"
                 "--r\r\nContent-Type: image/png\r\nContent-Location: logo.png\r\n\r\nPNG\r\n--r--\r\n",
                 {"inline:text/html", "html:text/html", "inline:image/png"}, L"", L"<p>main</p>"},
        // A further text part and a related member nothing can refer to are attachments, as the saved item
        // keeps them (the reader dropped both, so the list showed no attachment for a mail that has one).
        RoleCase{"further_text_and_unreferenced_member_are_attachments",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nT\r\n"
                 "--b\r\nContent-Type: text/plain\r\n\r\nfooter\r\n"
                 "--b\r\nContent-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n"
                 "<p>H</p>\r\n--r\r\nContent-Type: image/gif\r\n\r\nGIF\r\n--r--\r\n--b--\r\n",
                 {"text:text/plain", "attachment:text/plain", "html:text/html", "attachment:image/gif"}, L"T",
                 L"<p>H</p>"},
        // A mail whose only text lies in named inline parts takes the first of them as its body, and keeps it
        // as an attachment too; attached text stays an attachment only.
        RoleCase{"only_named_inline_text_is_the_body_too",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
                 "Content-Disposition: inline; filename=note.txt\r\n\r\nNote\r\n--b\r\n"
                 "Content-Type: application/pdf; name=a.pdf\r\n\r\n%PDF\r\n--b--\r\n",
                 {"attachment:text/plain", "attachment:application/pdf", "text:text/plain"}, L"Note", L""},
        RoleCase{"first_named_inline_text_wins_whatever_its_type",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; name=p.html\r\n"
                 "\r\n<i>page</i>\r\n--b\r\nContent-Type: text/plain\r\nContent-Disposition: inline; filename=n.txt\r\n"
                 "\r\nnote\r\n--b--\r\n",
                 {"attachment:text/html", "attachment:text/plain", "html:text/html"}, L"", L"<i>page</i>"},
        RoleCase{"named_inline_single_part",
                 "Content-Type: text/plain; name=x.txt\r\nContent-Disposition: inline; filename=x.txt\r\n\r\nhi\r\n",
                 {"attachment:text/plain", "text:text/plain"}, L"hi\r\n", L""},
        RoleCase{"attached_text_is_no_body",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n"
                 "Content-Disposition: attachment; filename=a.txt\r\n\r\nA\r\n--b--\r\n",
                 {"attachment:text/plain"}, L"", L""},
        // A part header that runs into its content keeps that content.
        RoleCase{"part_header_without_its_empty_line",
                 "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n"
                 "Dear Sir: hello\r\nsecond line\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>H</p>\r\n--b--\r\n",
                 {"text:text/plain", "html:text/html"}, L"Dear Sir: hello\r\nsecond line", L"<p>H</p>"},
        RoleCase{"attached_mail",
                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n"
                 "Subject: inner\r\n\r\ninner body\r\n--b--\r\n",
                 {"mail:message/rfc822"}, L"", L""},
        // RFC 2045 5.2: a Content-Type that is no valid type is text/plain; charset=us-ascii.
        RoleCase{"invalid_type_is_plain_text", "Content-Type: text; charset=us-ascii\r\n\r\nhello\r\n",
                 {"text:text/plain"}, L"hello\r\n", L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MimeBodyClassifier, WhatLiesBelowTheDepthLimitIsKeptWhole)
{
    std::string mail;
    for (int i = 0; i < kMaxMimeDepth + 5; ++i)
        mail += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    mail += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
    const std::vector<std::string> roles = Roles(mail);
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0], "whole:multipart/mixed");
}

}  // namespace
}  // namespace vt
