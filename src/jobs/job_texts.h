// The texts the jobs write into the log, the caption and their message boxes.
#pragma once

namespace vt {

inline constexpr const wchar_t* kLogFileSelectedSuffix = L" File is selected.";
inline constexpr const wchar_t* kLogProcessingFile = L"Processing File: ";
/// Follows the path of a mailbox file that does not open, and precedes the system's reason.
inline constexpr const wchar_t* kLogCannotBeOpened = L" cannot be opened: ";
inline constexpr const wchar_t* kLogTotalMailsFormat = L"Total number of emails found: (%s)";
inline constexpr const wchar_t* kMsgScanCompleted =
    L"Scanning process completed for selected file, click on folder to see recovered email items.";
inline constexpr const wchar_t* kLogPleaseWaitBefore = L"Please wait while ";
inline constexpr const wchar_t* kLogPleaseWaitAfter = L" folder is scanning....";
inline constexpr const wchar_t* kLogDisplayingMails = L"Displaying email items.";
/// "<n> mails of <mailbox> were not listed: no temporary file can be created in <folder>: <reason>"
inline constexpr const wchar_t* kLogMailOf = L" mail of ";
inline constexpr const wchar_t* kLogMailsOf = L" mails of ";
inline constexpr const wchar_t* kLogNotListedNoTempFile = L" were not listed: no temporary file can be created in ";
/// The same for one mail: "1 mail of <mailbox> was not listed: ..."
inline constexpr const wchar_t* kLogOneNotListedNoTempFile = L" was not listed: no temporary file can be created in ";
inline constexpr const wchar_t* kLogClickForPreview = L"Click on emails items to see preview.";

// Why a mail could not be cut from its mailbox (the end of the log line "Mail n of <mailbox> was not processed: ").
inline constexpr const wchar_t* kReasonMailboxChanged = L"the mailbox has changed since it was scanned";
inline constexpr const wchar_t* kReasonMailboxShorter =
    L"the mailbox has changed since it was scanned (its file is now shorter than its index says)";
inline constexpr const wchar_t* kReasonMailboxNotOpen = L"the mailbox file is not open";
inline constexpr const wchar_t* kReasonNoSuchMail = L"the mailbox has no such mail";
inline constexpr const wchar_t* kReasonOffsetsOutOfOrder =
    L"the mailbox's index does not fit the file (offsets out of order)";
inline constexpr const wchar_t* kReasonMailTooLarge = L"the mail is 4 GiB or larger";

/// The label in front of an mbox mail's attachment list in the preview.
inline constexpr const wchar_t* kPreviewAttachmentsLabel = L"Attachments: ";

}  // namespace vt
