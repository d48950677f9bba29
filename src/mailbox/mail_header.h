// The grid columns of one mail, read from a mail file, and the file name of a path.
#pragma once

#include <string>

namespace vt {

class CMboxFile;

/// The grid columns of one mail. A new record has empty texts and no attachments.
struct MailHeaderInfo {
    std::wstring strTo;        ///< "To" column, decoded
    std::wstring strFrom;      ///< "From" column
    std::wstring strSubject;   ///< "Subject" column
    std::wstring strDate;      ///< "%m/%d/%Y %H:%M:%S", "Invalid DateTime", or empty when the mail has no date
    bool bHasAttachments = false;
};

/// Reads the columns of the mail in the file at `path`: Subject, To, From, the attachments flag, then the date
/// (the received time, else the sent time). For an ".imm" mailbox (`isImm`) the flag comes from the attachment
/// entries `mailbox` holds for this mail, for an mbox mailbox from the mail's attachment parts. Never fails:
/// whatever goes wrong, the fields read before it are returned. Any thread (the listing worker).
MailHeaderInfo ReadMailHeader(const std::wstring& path, bool isImm, const CMboxFile* mailbox);
/// The same, with the ".imm" flag given as whether this mail's attachment markers were found (for workers that
/// scan the markers into a list of their own instead of a shared reader's). Any thread.
MailHeaderInfo ReadMailHeader(const std::wstring& path, bool isImm, bool immMarkersFound);

/// The text after the last path separator of `path`; empty when it has none or ends in one.
std::wstring GetFileNameFromPath(const std::wstring& path);

}  // namespace vt
