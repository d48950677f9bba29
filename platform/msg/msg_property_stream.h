// The property stream of an Outlook item file's object (message, recipient, attachment) and the names of
// the streams that hold its variable-size values.
#pragma once

#include "pst/pst_file.h"

#include <cstdint>
#include <string>

namespace vt::msg {

constexpr std::uint16_t kTypeObject = 0x000D;
constexpr std::uint16_t kTypeMultipleFlag = 0x1000;

/// Which object a property stream belongs to: its header differs.
enum class PropertyOwner {
    TopMessage,       ///< 32-byte header: reserved, next recipient and attachment ids, their counts, reserved
    EmbeddedMessage,  ///< 24-byte header: the same without the trailing reserved 8 bytes
    Part,             ///< recipient or attachment: 8 reserved bytes
};

/// Counts a message's header records.
struct MessageCounts {
    std::uint32_t recipients = 0;
    std::uint32_t attachments = 0;
};

/// Any thread. Builds a property stream entry by entry.
class PropertyStreamBuilder {
public:
    PropertyStreamBuilder(PropertyOwner owner, MessageCounts counts = {});
    /// A fixed-size value (Int16, Int32, Boolean, Int64, SysTime) held in the entry itself.
    void AddFixed(std::uint32_t tag, std::int64_t value);
    /// A value kept in a stream (or a storage, for objects) of its own: `size` is the entry's size field.
    void AddVariable(std::uint32_t tag, std::uint32_t size);
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

/// Any thread. True for the types whose value sits in the entry itself.
bool IsFixedType(std::uint16_t type);

/// Any thread. "__substg1.0_" and the tag in eight upper-case hex digits.
std::string ValueStreamName(std::uint32_t tag);
/// Any thread. The stream of value `index` of a multi-valued variable property: the name above, "-" and the
/// index in eight hex digits.
std::string MultiValueStreamName(std::uint32_t tag, std::uint32_t index);
/// Any thread. "__recip_version1.0_#" / "__attach_version1.0_#" and the index in eight upper-case hex digits.
std::string RecipientStorageName(std::uint32_t index);
std::string AttachmentStorageName(std::uint32_t index);

inline constexpr const char* kPropertyStreamName = "__properties_version1.0";
inline constexpr const char* kNameIdStorageName = "__nameid_version1.0";

}  // namespace vt::msg
