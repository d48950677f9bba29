// A small mailbox of odd but common MIME shapes (a text part spelled "Content-type", attachments only, an
// attached mail, a delivery report, plain text, text only in a named inline part, a part header without its
// empty line) with the line ends of choice, for the tests that compare an LF and a CRLF copy.
#pragma once

#include "mailbox/base64.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

inline const std::string kOddMimePdf = "%PDF-1.4\n% not a real document\n%%EOF\n";

/// `bytes` in base64, as one line.
inline std::string Base64Lines(const std::string& bytes)
{
    std::string b64;
    EncodeBase64(b64, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    return b64 + "\n";
}

/// A part of `boundary`, delimiter line included: the PDF attachment `name`.
inline std::string PdfPart(const std::string& boundary, const std::string& name)
{
    return "--" + boundary + "\nContent-Type: application/pdf; name=\"" + name + "\"\nContent-Disposition: attachment; "
           "filename=\"" + name + "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(kOddMimePdf);
}

/// The mails, with LF line ends: subject, then the header fields after it and the body.
inline const std::vector<std::pair<std::string, std::string>>& OddMimeMails()
{
    static const std::vector<std::pair<std::string, std::string>> mails = {
        {"Small t part", "Content-Type: multipart/mixed; boundary=\"B1\"\n\n--B1\n"
                         "Content-type: text/plain; charset=utf-8\n\nInvoice attached.\n" + PdfPart("B1", "invoice.pdf") +
                         "--B1--\n"},
        {"PDF only", "Content-Type: multipart/mixed; boundary=\"B2\"\n\n" + PdfPart("B2", "scan.pdf") + "--B2--\n"},
        {"Forwarded", "Content-Type: multipart/mixed; boundary=\"B3\"\n\n--B3\n\nSee the mail below.\n--B3\n"
                      "Content-Type: message/rfc822\n\nFrom: inner@example.com\nSubject: Inner\n\nInner body.\n--B3--\n"},
        {"Delivery report", "Content-Type: multipart/report; report-type=delivery-status; boundary=\"R4\"\n\n--R4\n"
                            "Content-Type: Text/Plain; charset=us-ascii\n\nDelivery failed.\n--R4\n"
                            "Content-Type: message/delivery-status\n\nReporting-MTA: dns; mx.example.com\n\n"
                            "Final-Recipient: rfc822; gone@example.com\nAction: failed\nStatus: 5.1.1\n--R4--\n"},
        {"Named inline note", "Content-Type: multipart/mixed; boundary=\"B6\"\n\n--B6\n"
                              "Content-Type: text/plain; charset=us-ascii\nContent-Disposition: inline; filename=\"note.txt\"\n"
                              "\nNote text.\n" + PdfPart("B6", "scan.pdf") + "--B6--\n"},
        {"No blank line", "Content-Type: multipart/alternative; boundary=\"B7\"\n\n--B7\n"
                          "Content-Type: text/plain; charset=us-ascii\nDear Sir: hello\nsecond line\n--B7\n"
                          "Content-Type: text/html; charset=us-ascii\n\n<p>Dear Sir</p>\n--B7--\n"},
        // Last: a single-part mail of a CRLF mbox keeps the CR before the next mail's separator line.
        {"Plain", "Content-Type: text/plain; charset=us-ascii\n\nJust text.\n"},
    };
    return mails;
}

/// The mails as one mbox with `eol` as every line end; mail i (from 0) is dated 10:1i on 2 January 2024.
inline std::string OddMimeMailbox(const std::string& eol)
{
    std::string lf;
    for (std::size_t i = 0; i < OddMimeMails().size(); ++i) {
        if (i > 0)
            lf.push_back('\n');
        lf.append("From a@example.com Tue Jan  2 10:15:00 2024\nFrom: A <a@example.com>\nTo: b@example.com\n");
        lf.append("Subject: ").append(OddMimeMails()[i].first).append("\n");
        lf.append("Date: Tue, 02 Jan 2024 10:1").append(std::to_string(i)).append(":00 +0000\nMIME-Version: 1.0\n");
        lf.append(OddMimeMails()[i].second);
    }
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out.append(eol);
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace vt::test
