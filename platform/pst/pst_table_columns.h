// The columns of the store's tables (contents, hierarchy, associated contents, recipients, attachments), and
// what a contents row costs its table.
#pragma once

#include "pst_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pst {

const std::vector<std::uint32_t>& ContentsColumns();
const std::vector<std::uint32_t>& HierarchyColumns();
const std::vector<std::uint32_t>& AssocColumns();
const std::vector<std::uint32_t>& RecipientColumns();
const std::vector<std::uint32_t>& AttachmentColumns();

/// The properties of `props` that are columns of `cols`.
std::vector<Property> SelectColumns(const std::vector<Property>& props, const std::vector<std::uint32_t>& cols);

/// What one contents row takes of its table: heap bytes (each value with its page-map entry, big values
/// counted twice for the room they can leave unused at a block's end, and the row's index record with its
/// share of that room) and the values too big for the heap, which need subnodes.
struct TableCost {
    std::uint64_t heapBytes = 0;
    std::uint32_t subnodes = 0;
};
TableCost RowCost(const std::vector<Property>& row);

/// A row in compact form, for keeping it aside (u16 count, then per property u16 id, u16 type, and either 8
/// value bytes or u32 length and the bytes), and back.
std::string PackRow(const std::vector<Property>& props);
std::vector<Property> UnpackRow(std::string_view packed);

}  // namespace vt::pst
