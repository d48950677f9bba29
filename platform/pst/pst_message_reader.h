// Reading a message back from its node data: properties, recipients, attachments and attached messages.
#pragma once

#include "pst_block_source.h"
#include "pst_file.h"

#include <cstdint>
#include <string>

namespace vt::pst {

class NameToIdMap;

/// Reads the message object of node data `bidData` / subnode tree `bidSub` from `src`, its named properties
/// named by `names`; false with a reason in `error`.
bool ReadMessageObject(const BlockSource& src, const NameToIdMap& names, std::uint64_t bidData, std::uint64_t bidSub,
                       MessageData& out, std::string& error);

}  // namespace vt::pst
