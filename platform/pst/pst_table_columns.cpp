// Table columns and row costs.
#include "pst_table_columns.h"

#include "pst_bytes.h"
#include "pst_layout.h"
#include "pst_ltp.h"
#include "pst_prop_values.h"
#include "pst_tags.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

namespace {
// T shortens TypeCode so each column entry reads as Tag(id, type code); the same 16-bit code is
// what FixedSize tests and what PackRow writes for a property's type.
constexpr std::uint16_t T(PropType t) { return TypeCode(t); }
}  // namespace

// The contents table's 19 columns, each entry holding a property id together with its type code.
const std::vector<std::uint32_t>& ContentsColumns()
{
    // A function-local static is built once, on the first call, and every caller gets a reference
    // to that same vector; the other column lists work the same way.
    static const std::vector<std::uint32_t> cols = {
        Tag(tag::kImportance, T(PropType::Int32)),
        Tag(tag::kMessageClass, T(PropType::Unicode)),
        Tag(tag::kSensitivity, T(PropType::Int32)),
        Tag(tag::kSubject, T(PropType::Unicode)),
        Tag(tag::kClientSubmitTime, T(PropType::SysTime)),
        Tag(tag::kSentRepresentingName, T(PropType::Unicode)),
        Tag(tag::kMessageToMe, T(PropType::Boolean)),
        Tag(tag::kMessageCcMe, T(PropType::Boolean)),
        Tag(tag::kConversationTopic, T(PropType::Unicode)),
        Tag(tag::kConversationIndex, T(PropType::Binary)),
        Tag(tag::kSenderName, T(PropType::Unicode)),
        Tag(tag::kDisplayCc, T(PropType::Unicode)),
        Tag(tag::kDisplayTo, T(PropType::Unicode)),
        Tag(tag::kMessageDeliveryTime, T(PropType::SysTime)),
        Tag(tag::kMessageFlags, T(PropType::Int32)),
        Tag(tag::kMessageSize, T(PropType::Int32)),
        Tag(tag::kMessageStatus, T(PropType::Int32)),
        Tag(tag::kHasAttach, T(PropType::Boolean)),
        Tag(tag::kLastModificationTime, T(PropType::SysTime)),
    };
    return cols;
}

const std::vector<std::uint32_t>& HierarchyColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(tag::kDisplayName, T(PropType::Unicode)), Tag(tag::kContentCount, T(PropType::Int32)),
        Tag(tag::kContentUnread, T(PropType::Int32)), Tag(tag::kSubfolders, T(PropType::Boolean)),
        Tag(tag::kContainerClass, T(PropType::Unicode)),
    };
    return cols;
}

const std::vector<std::uint32_t>& AssocColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(tag::kMessageClass, T(PropType::Unicode)), Tag(tag::kMessageFlags, T(PropType::Int32)),
        Tag(tag::kMessageStatus, T(PropType::Int32)), Tag(tag::kDisplayName, T(PropType::Unicode)),
    };
    return cols;
}

const std::vector<std::uint32_t>& RecipientColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(tag::kRecipientType, T(PropType::Int32)),  Tag(tag::kResponsibility, T(PropType::Boolean)),
        Tag(tag::kRecordKey, T(PropType::Binary)),     Tag(tag::kObjectType, T(PropType::Int32)),
        Tag(tag::kEntryId, T(PropType::Binary)),       Tag(tag::kDisplayName, T(PropType::Unicode)),
        Tag(tag::kAddrType, T(PropType::Unicode)),     Tag(tag::kEmailAddress, T(PropType::Unicode)),
        Tag(tag::kSearchKey, T(PropType::Binary)),     Tag(tag::kDisplayType, T(PropType::Int32)),
        Tag(tag::k7BitDisplayName, T(PropType::Unicode)), Tag(tag::kSendRichInfo, T(PropType::Boolean)),
    };
    return cols;
}

const std::vector<std::uint32_t>& AttachmentColumns()
{
    static const std::vector<std::uint32_t> cols = {
        Tag(tag::kAttachSize, T(PropType::Int32)), Tag(tag::kAttachFilename, T(PropType::Unicode)),
        Tag(tag::kAttachMethod, T(PropType::Int32)), Tag(tag::kRenderingPosition, T(PropType::Int32)),
    };
    return cols;
}

// Does a linear search of cols for each property, so the cost is props times cols. The output
// keeps the order of props, not of cols, keeps repeated properties, and is empty when cols is
// empty.
std::vector<Property> SelectColumns(const std::vector<Property>& props, const std::vector<std::uint32_t>& cols)
{
    std::vector<Property> out;
    for (const auto& p : props)
        if (std::find(cols.begin(), cols.end(), Tag(p)) != cols.end())
            out.push_back(p);
    return out;
}

TableCost RowCost(const std::vector<Property>& row)
{
    TableCost c;
    // The row's own 24 bytes are counted first, so even a row with no variable-size values costs
    // 24 heap bytes.
    c.heapBytes = 24;
    for (const auto& p : row) {
        // Fixed-size values add nothing to either count.
        if (FixedSize(T(p.type)))
            continue;
        // Rounds the size up to an even count: 5 bytes gives 6, 6 stays 6, 0 stays 0.
        const std::uint64_t size = (VariableSize(p) + 1) / 2 * 2;
        if (size == 0)
            continue;
        // A value above kHnMaxAlloc costs one subnode and no heap bytes.
        if (size > kHnMaxAlloc)
            ++c.subnodes;
        else
            c.heapBytes += size + 2 + (size > 512 ? size : 0);
    }
    return c;
}

std::string PackRow(const std::vector<Property>& props)
{
    std::string out;
    // The count is written as 16 bits, ahead of the entries.
    Append16(out, static_cast<std::uint16_t>(props.size()));
    for (const auto& p : props) {
        Append16(out, p.id);
        Append16(out, T(p.type));
        if (FixedSize(T(p.type))) {
            // Every fixed-size value takes 8 bytes, whatever its real width, taken from IntOf.
            Append64(out, static_cast<std::uint64_t>(IntOf(&p)));
        } else {
            // A variable-size value is its encoded bytes after a 32-bit length, so a 10-byte
            // encoding takes 4 + 10 bytes.
            const std::string v = EncodeVariable(p);
            Append32(out, static_cast<std::uint32_t>(v.size()));
            out += v;
        }
    }
    return out;
}

std::vector<Property> UnpackRow(std::string_view b)
{
    std::vector<Property> out;
    // Reads the fields in the order PackRow writes them. `at` moves 4 bytes past each id and type,
    // then 8 bytes for a fixed value or 4 + len for a variable one.
    const unsigned n = Get16(b, 0);
    std::size_t at = 2;
    for (unsigned i = 0; i < n; ++i) {
        Property p;
        p.id = Get16(b, at);
        const std::uint16_t type = Get16(b, at + 2);
        // The type goes back into PropType as the raw code PackRow wrote.
        p.type = static_cast<PropType>(type);
        at += 4;
        if (FixedSize(type)) {
            p.value = static_cast<std::int64_t>(Get64(b, at));
            at += 8;
        } else {
            const std::uint32_t len = Get32(b, at);
            p.value = DecodeVariable(type, b.substr(at + 4, len));
            at += 4 + len;
        }
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace vt::pst
