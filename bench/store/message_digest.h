// A 64-bit digest of everything an imported item holds, to check that two builds import a mail alike.
#pragma once

#include "pst/pst_file.h"

#include <cstdint>

/// FNV-1a over the item's properties (in their order, with ids, types and values), its recipients and its
/// attachments (their bytes and embedded messages, recursively).
std::uint64_t MessageDigest(const vt::pst::MessageData& message);
