// The mail message object: parses a loaded stream and gives decoded header fields, dates, bodies, attachments.
#pragma once

#include "cdo/cdo_body_parts.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GMimeObject GMimeObject;

namespace vt {

class CAdoStream;

/// The CDO message stand-in. Getters give decoded text (RFC 2047 words in any charset iconv knows; invalid bytes
/// become U+FFFD) and an empty text for an absent field. Every call but the two dates and Attachments throws
/// CCdoError when it fails (for example before OpenObject). Not shared between threads; any thread.
class CCdoMessage {
public:
    CCdoMessage();
    ~CCdoMessage();
    CCdoMessage(const CCdoMessage&) = delete;
    CCdoMessage& operator=(const CCdoMessage&) = delete;

    /// Parses the loaded content of `stream`; `interfaceName` must be "_Stream". Throws CCdoError when the stream
    /// holds nothing loaded, the name is another, or the bytes are no mail.
    void OpenObject(const CAdoStream& stream, std::wstring_view interfaceName);

    std::wstring Subject() const;
    std::wstring To() const;
    std::wstring From() const;
    std::wstring CC() const;
    std::wstring BCC() const;
    /// The raw value of the first top-level field `name` (any case) as the mail has it, folded lines kept and
    /// nothing decoded (at most the length the text getters read); empty when the mail has no such field.
    std::string RawField(std::string_view name) const;
    /// The first plain-text body part that is no attachment, decoded from its charset.
    std::wstring TextBody() const;
    /// The first HTML body part that is no attachment, decoded from its charset.
    std::wstring HTMLBody() const;

    /// Automation date (local time) of the date after the last ";" of the topmost Received header; empty when
    /// there is none or it cannot be read.
    std::optional<double> ReceivedTime() const;
    /// Automation date (local time) of the Date header; empty when there is none or it cannot be read.
    std::optional<double> SentOn() const;
    /// The attachments: every body part but the two bodies, the containers and inline parts of a related body.
    /// Throws CCdoError before OpenObject.
    CCdoBodyParts Attachments() const;
    /// True when the mail has more parts than the reader looks at (a bound against hostile mails), so that the
    /// bodies and attachments above may lack what lies past them. Throws CCdoError before OpenObject.
    bool IsPartial() const;
    /// The parsed MIME structure (the top-level part), for a reader that walks the parts itself, such as the
    /// preview's page; owned by this message and valid until it is opened again or destroyed. Throws CCdoError
    /// before OpenObject.
    GMimeObject* MimeRoot() const;

    struct Parsed;

private:
    const Parsed& Get() const;
    std::unique_ptr<Parsed> m_parsed;
};

}  // namespace vt
