// Property ids and values of stores, folders, mail items, recipients and attachments, as the store keeps them.
#pragma once

#include <cstdint>

namespace vt::pst::tag {

// Message
constexpr std::uint16_t kImportance = 0x0017;
// Used as a Unicode column in both the contents and the associated-contents tables.
constexpr std::uint16_t kMessageClass = 0x001A;
constexpr std::uint16_t kPriority = 0x0026;
constexpr std::uint16_t kSensitivity = 0x0036;
constexpr std::uint16_t kSubject = 0x0037;
constexpr std::uint16_t kClientSubmitTime = 0x0039;
constexpr std::uint16_t kSentRepresentingSearchKey = 0x003B;
constexpr std::uint16_t kSubjectPrefix = 0x003D;
constexpr std::uint16_t kSentRepresentingName = 0x0042;
constexpr std::uint16_t kReplyRecipientEntries = 0x004F;
constexpr std::uint16_t kReplyRecipientNames = 0x0050;
// This and kMessageCcMe are Boolean columns of the contents table.
constexpr std::uint16_t kMessageToMe = 0x0057;
constexpr std::uint16_t kMessageCcMe = 0x0058;
constexpr std::uint16_t kSentRepresentingAddrType = 0x0064;
constexpr std::uint16_t kSentRepresentingEmail = 0x0065;
constexpr std::uint16_t kConversationTopic = 0x0070;
constexpr std::uint16_t kConversationIndex = 0x0071;
constexpr std::uint16_t kTransportMessageHeaders = 0x007D;
constexpr std::uint16_t kSenderName = 0x0C1A;
constexpr std::uint16_t kSenderSearchKey = 0x0C1D;
constexpr std::uint16_t kSenderAddrType = 0x0C1E;
constexpr std::uint16_t kSenderEmail = 0x0C1F;
constexpr std::uint16_t kDisplayBcc = 0x0E02;
// This and kDisplayTo are Unicode columns of the contents table.
constexpr std::uint16_t kDisplayCc = 0x0E03;
constexpr std::uint16_t kDisplayTo = 0x0E04;
constexpr std::uint16_t kMessageDeliveryTime = 0x0E06;
// A bit set. The verifier reads it as an integer and tests kMessageFlagRead and
// kMessageFlagHasAttach against it.
constexpr std::uint16_t kMessageFlags = 0x0E07;
// An Int32 column of the contents table.
constexpr std::uint16_t kMessageSize = 0x0E08;
constexpr std::uint16_t kMessageStatus = 0x0E17;
constexpr std::uint16_t kHasAttach = 0x0E1B;
constexpr std::uint16_t kNormalizedSubject = 0x0E1D;
// kRecordKey and kEntryId are Binary columns of the recipient table.
constexpr std::uint16_t kRecordKey = 0x0FF9;
constexpr std::uint16_t kEntryId = 0x0FFF;
constexpr std::uint16_t kBody = 0x1000;
constexpr std::uint16_t kHtml = 0x1013;
constexpr std::uint16_t kInternetMessageId = 0x1035;
constexpr std::uint16_t kInternetReferences = 0x1039;
constexpr std::uint16_t kInReplyToId = 0x1042;
constexpr std::uint16_t kCreationTime = 0x3007;
constexpr std::uint16_t kLastModificationTime = 0x3008;
constexpr std::uint16_t kInternetCodepage = 0x3FDE;
constexpr std::uint16_t kSenderSmtpAddress = 0x5D01;
constexpr std::uint16_t kSentRepresentingSmtpAddress = 0x5D02;

// Recipient
constexpr std::uint16_t kRecipientType = 0x0C15;
constexpr std::uint16_t kResponsibility = 0x0E0F;
constexpr std::uint16_t kObjectType = 0x0FFE;
// Shared by three column lists: recipients, folder hierarchy, and associated contents.
constexpr std::uint16_t kDisplayName = 0x3001;
constexpr std::uint16_t kAddrType = 0x3002;
constexpr std::uint16_t kEmailAddress = 0x3003;
constexpr std::uint16_t kSearchKey = 0x300B;
constexpr std::uint16_t kDisplayType = 0x3900;
constexpr std::uint16_t kSmtpAddress = 0x39FE;
constexpr std::uint16_t k7BitDisplayName = 0x39FF;
constexpr std::uint16_t kTransmittableDisplayName = 0x3A20;
constexpr std::uint16_t kSendRichInfo = 0x3A40;

// Attachment
constexpr std::uint16_t kAttachSize = 0x0E20;
// When a value under this id has the object type, the verifier reads its first 4 bytes as the NID
// of a subnode of the attachment and checks that subnode as an embedded message.
constexpr std::uint16_t kAttachDataBin = 0x3701;
constexpr std::uint16_t kAttachExtension = 0x3703;
// A Unicode column of the attachment table, with kAttachSize, kAttachMethod and kRenderingPosition
// as its Int32 columns.
constexpr std::uint16_t kAttachFilename = 0x3704;
constexpr std::uint16_t kAttachMethod = 0x3705;
constexpr std::uint16_t kAttachLongFilename = 0x3707;
constexpr std::uint16_t kRenderingPosition = 0x370B;
constexpr std::uint16_t kAttachMimeTag = 0x370E;
constexpr std::uint16_t kAttachContentId = 0x3712;
constexpr std::uint16_t kAttachContentLocation = 0x3713;
constexpr std::uint16_t kAttachmentHidden = 0x7FFE;

// Store and folders
constexpr std::uint16_t kValidFolderMask = 0x35DF;
constexpr std::uint16_t kIpmSubtreeEntryId = 0x35E0;
constexpr std::uint16_t kIpmWastebasketEntryId = 0x35E3;
constexpr std::uint16_t kFinderEntryId = 0x35E7;
// Equal to the literal 0x3602 that the verifier compares with the number of rows in the folder's
// contents table.
constexpr std::uint16_t kContentCount = 0x3602;
// Equal to 0x3603. The verifier compares it with the count of contents rows whose flags lack
// kMessageFlagRead.
constexpr std::uint16_t kContentUnread = 0x3603;
// Equal to 0x360A. The verifier expects it to be nonzero exactly when the folder has child
// folders.
constexpr std::uint16_t kSubfolders = 0x360A;
constexpr std::uint16_t kContainerClass = 0x3613;
constexpr std::uint16_t kPstPassword = 0x67FF;

// Values
constexpr std::int32_t kRecipientTo = 1;
constexpr std::int32_t kRecipientCc = 2;
constexpr std::int32_t kRecipientBcc = 3;
constexpr std::int32_t kObjectTypeMailUser = 6;
constexpr std::int32_t kDisplayTypeMailUser = 0;
// Unlike the message flags, these are whole values and are not meant to be combined.
constexpr std::int32_t kAttachByValue = 1;
constexpr std::int32_t kAttachEmbeddedMessage = 5;
// The flags are single bits (0x1, 0x8, 0x10), so they can be ORed together and tested one at a
// time with &.
constexpr std::int32_t kMessageFlagRead = 0x0001;
constexpr std::int32_t kMessageFlagUnsent = 0x0008;
constexpr std::int32_t kMessageFlagHasAttach = 0x0010;

}  // namespace vt::pst::tag
