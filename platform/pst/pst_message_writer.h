// Laying a message out as node data: its property context, recipient and attachment tables, attachments and
// attached messages, and the row its folder's contents table will hold of it.
#pragma once

#include "pst_block_sink.h"
#include "pst_file.h"
#include "pst_table_columns.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt::pst {

class NameToIdMap;

/// A message or attachment object's node data as laid out, and its PR_MESSAGE_SIZE.
struct WrittenObject {
    std::uint64_t bidData = 0;
    std::uint64_t bidSub = 0;
    std::uint32_t size = 0;
};

/// A message laid out for a folder: its node data, and what its folder's contents table will hold of it.
struct LaidOutMessage {
    WrittenObject written;
    bool tableFailed = false;  ///< one of its own tables did not fit in its heap
    std::string row;           ///< its contents row, packed (PackRow)
    TableCost cost;
    std::int64_t flags = 0;    ///< PR_MESSAGE_FLAGS
};

/// Writes messages with the names of one store. Any thread: it touches nothing of the store but the name map,
/// which has its own lock.
class MessageWriter {
public:
    explicit MessageWriter(NameToIdMap& names) : m_names(names) {}

    /// A message and its contents row, laid out into `out` (the file, or a stage on another thread).
    LaidOutMessage LayOut(const MessageData& m, BlockSink& out) const;
    /// The store's properties with named ones given their ids (unusable ones dropped).
    std::vector<Property> Resolve(const PropertyBag& bag) const;

private:
    /// A value too big for the heap, left where it is and written from there block by block.
    struct BigValue {
        std::uint16_t id = 0;
        const Property* source = nullptr;
    };
    /// Resolve, but values bigger than the heap takes go to `big` instead of being copied, save those of the
    /// properties in `keep` (ones the writer reads, or a table row holds).
    std::vector<Property> Resolve(const PropertyBag& bag, const std::vector<std::uint32_t>& keep,
                                  std::vector<BigValue>& big) const;
    WrittenObject WriteObject(const MessageData& m, std::vector<Property>& finalProps, BlockSink& out,
                              bool& failed) const;

    NameToIdMap& m_names;
};

/// How many bytes a message's variable-size values and attachment data come to, its attached messages included.
std::uint64_t ValueBytes(const MessageData& m);

/// The time now as a FILETIME.
std::int64_t NowFileTime();
/// `n` random bytes (search keys, the store's record key).
std::string RandomBytes(std::size_t n);

}  // namespace vt::pst
