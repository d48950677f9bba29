// Where a large mail file's body is cut so that the import parses a bounded number of its parts.
#pragma once

#include "os/binary_file.h"

#include <cstdint>
#include <string_view>

namespace vt::rdo {

/// Any thread, one file on one thread at a time. Where the body of a mail file (from `start` to `size`) is cut
/// after kMaxBoundaryLines boundary lines: the offset of the line break before the first boundary line past
/// the bound, else `size`. `contentType` is the mail's top-level Content-Type value. The file is read in
/// chunks; of a line longer than a chunk only its start is looked at (no boundary line is that long).
std::uint64_t BoundaryCutInFile(CBinaryFile& file, std::uint64_t start, std::uint64_t size,
                                std::string_view contentType);

}  // namespace vt::rdo
