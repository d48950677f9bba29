// Where a large mail file's body is cut so that the import parses a bounded number of its parts, and where its
// part headers lack the empty line that ends them.
#pragma once

#include "os/binary_file.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::rdo {

/// Any thread, one file on one thread at a time. Where the body of a mail file (from `start` to `size`) is cut
/// after kMaxBoundaryLines boundary lines: the offset of the line break before the first boundary line past
/// the bound, else `size`. `contentType` is the mail's top-level Content-Type value. The file is read in
/// chunks; of a line longer than a chunk only its start is looked at (no boundary line is that long).
std::uint64_t BoundaryCutInFile(CBinaryFile& file, std::uint64_t start, std::uint64_t size,
                                std::string_view contentType);

/// Any thread, one file on one thread at a time. The empty lines that the part headers of a mail file's body
/// (from `start` to `end`) lack (CPartHeaderEnds): the offset of the line each goes before, and the line break
/// it is made of. Read in chunks as above.
std::vector<std::pair<std::uint64_t, std::string_view>> PartHeaderEndsInFile(CBinaryFile& file, std::uint64_t start,
                                                                            std::uint64_t end,
                                                                            std::string_view contentType);

}  // namespace vt::rdo
