#include "rdo/boundary_cut.h"

#include "cdo/part_header_end.h"
#include "cdo/part_line_limit.h"

#include <algorithm>
#include <functional>
#include <string>

namespace vt::rdo {
namespace {

/// Feeds `take` every line of a mail file from `start` to `size` with the offset it starts at, in order, until it
/// returns true. The file is read in chunks; of a line longer than a chunk only its start is given. A last line
/// without a line break is not given.
void WalkLinesInFile(CBinaryFile& file, std::uint64_t start, std::uint64_t size,
                     const std::function<bool(std::string_view, std::uint64_t)>& take)
{
    constexpr std::size_t kScanChunk = 1u << 20;
    std::vector<char> chunk(kScanChunk);
    std::string line;          // the start of a line that runs on into the next chunk
    std::uint64_t lineStart = start;
    bool lineCut = false;      // `line` holds only the start of a longer line
    for (std::uint64_t offset = start; offset < size;) {
        const std::size_t n = file.ReadAt(offset, chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - offset)));
        if (n == 0)
            break;
        std::string_view data(chunk.data(), n);
        std::size_t pos = 0;
        while (pos < data.size()) {
            const std::size_t nl = data.find('\n', pos);
            const std::size_t stop = nl == std::string_view::npos ? data.size() : nl + 1;
            std::string_view piece = data.substr(pos, stop - pos);
            if (nl == std::string_view::npos) {
                if (!lineCut && line.size() + piece.size() <= kScanChunk)
                    line.append(piece);
                else
                    lineCut = true;
                break;
            }
            std::string_view whole = piece;
            if (!line.empty() || lineCut) {
                if (!lineCut)
                    line.append(piece);
                whole = line;
            }
            if (take(whole, lineStart))
                return;
            line.clear();
            lineCut = false;
            lineStart = offset + stop;
            pos = stop;
        }
        offset += n;
    }
}

}  // namespace

std::uint64_t BoundaryCutInFile(CBinaryFile& file, std::uint64_t start, std::uint64_t size,
                                std::string_view contentType)
{
    CBoundaryLineCounter counter(contentType);
    if (!counter.HasBoundaries())
        return size;
    std::uint64_t cut = size;
    WalkLinesInFile(file, start, size, [&](std::string_view line, std::uint64_t lineStart) {
        if (!counter.Feed(line) || counter.Count() <= kMaxBoundaryLines)
            return false;
        // The line break before a boundary line belongs to the boundary, not to the part it ends.
        char before[2] = {};
        if (lineStart >= start + 2 && file.ReadAt(lineStart - 2, before, 2) == 2 && before[0] == '\r' &&
            before[1] == '\n')
            cut = lineStart - 2;
        else if (lineStart > start && file.ReadAt(lineStart - 1, before, 1) == 1 && before[0] == '\n')
            cut = lineStart - 1;
        else
            cut = lineStart;
        return true;
    });
    return cut;
}

std::vector<std::pair<std::uint64_t, std::string_view>> PartHeaderEndsInFile(CBinaryFile& file, std::uint64_t start,
                                                                            std::uint64_t end,
                                                                            std::string_view contentType)
{
    std::vector<std::pair<std::uint64_t, std::string_view>> ends;
    CPartHeaderEnds finder(contentType);
    if (!finder.HasBoundaries())
        return ends;
    WalkLinesInFile(file, start, end, [&](std::string_view line, std::uint64_t lineStart) {
        if (const std::string_view before = finder.Feed(line); !before.empty())
            ends.emplace_back(lineStart, before);
        return false;
    });
    return ends;
}

}  // namespace vt::rdo
