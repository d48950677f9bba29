// The import of one message that GMime has parsed into a store item's properties, recipients and attachments.
#pragma once

#include "rdo/mail_import.h"

#include <gmime/gmime.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vt::rdo {

/// Imports a parsed message with its bodies, attachments and attached mails. Any thread; one import per object,
/// on one thread at a time.
class CMessageImporter {
public:
    explicit CMessageImporter(const MailImportLimits& limits) : m_limits(limits) {}

    /// Fills `out` from `message`, which is nested `embeddedDepth` mails deep; `rawHeaders`, when given, is the
    /// mail's own header block, recorded as its transport headers.
    void ImportMessage(GMimeMessage* message, pst::MessageData& out, int embeddedDepth,
                       const std::string_view* rawHeaders);
    /// The text of the mail past the parts that were parsed, kept as one more attachment of the top message.
    void SetUnparsedTail(std::string tail) { m_tail = std::move(tail); }

private:
    struct Bodies {
        bool havePlain = false;
        bool haveHtml = false;
        std::u16string plain;
        pst::ValueContent plainContent;   ///< the plain body left in the mail file, instead of `plain`
        std::int32_t plainCodePage = 0;
        std::string html;
        pst::ValueContent htmlContent;    ///< the HTML body left in the mail file, instead of `html`
        std::int32_t htmlCodePage = 0;
        int attachmentCounter = 0;
    };

    void AddParts(GMimeObject* root, pst::MessageData& msg, Bodies& bodies, int embeddedDepth);
    bool TakeAsBody(GMimeObject* obj, Bodies& bodies);
    void AddPartAttachment(GMimePart* part, pst::MessageData& msg, Bodies& bodies, bool hidden);
    void AddRawAttachment(GMimeObject* obj, pst::MessageData& msg, Bodies& bodies);
    void AddEmbedded(GMimeMessagePart* mp, pst::MessageData& msg, Bodies& bodies, int embeddedDepth);
    void AddRawBytes(std::string bytes, pst::MessageData& msg, Bodies& bodies);
    static std::u16string NextAttachmentName(Bodies& bodies);

    MailImportLimits m_limits;
    std::string m_tail;
};

}  // namespace vt::rdo
