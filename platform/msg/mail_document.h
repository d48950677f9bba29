// What the RTF and HTML documents of a mail show: its header lines, its bodies and its inline pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::msg {

/// An attachment the HTML body shows by its content id or location.
struct InlinePicture {
    std::string contentId;        ///< without angle brackets
    std::string contentLocation;
    std::string mimeType;
    const std::string* bytes = nullptr;  ///< the attachment's bytes, owned by the item
};

/// A mail as its documents show it; all text UTF-8. Valid while the item it was taken from lives.
struct MailDocument {
    std::string from;
    std::string sent;
    std::string to;
    std::string cc;
    std::string subject;
    std::string attachments;  ///< file names of the attachments that are not inline pictures, "; " between
    std::string textBody;
    /// When set, the text body instead of `textBody`: hands it to the sink in pieces of UTF-8 (cut anywhere, also
    /// inside a character), so that a big body is never held whole; false when it cannot be read or the sink
    /// stopped.
    std::function<bool(const std::function<bool(std::string_view)>&)> readTextBody;
    std::string htmlBody;
    bool hasText = false;
    bool hasHtml = false;
    bool bodyUnreadable = false;  ///< a body left in the mail file could not be read: no document is written
    std::vector<InlinePicture> pictures;
};

/// Any thread. A FILETIME as a header line shows it, in local time: "Tuesday, December 15, 2026 3:18 PM".
/// Empty for 0.
std::string FormatSentTime(std::int64_t fileTime);

}  // namespace vt::msg
