/*
 * Finds where a multipart mail body is cut once more than kMaxBoundaryLines boundary lines are
 * seen. The body is read in 1 MiB chunks and split at '\n'. Each complete line goes to a
 * CBoundaryLineCounter built from the Content-Type, and `line` carries a line across chunk edges.
 */
#include "rdo/boundary_cut.h"

#include "cdo/part_line_limit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vt::rdo {

std::uint64_t BoundaryCutInFile(CBinaryFile& file, std::uint64_t start, std::uint64_t size, 
                                std::string_view contentType)
{
    CBoundaryLineCounter counter(contentType);
    // A content type without boundaries is never cut.
    if (!counter.HasBoundaries())
        return size;
    constexpr std::size_t kScanChunk = 1u << 20;
    std::vector<char> chunk(kScanChunk);
    std::string line;          // the start of a line that runs on into the next chunk
    std::uint64_t lineStart = start;
    bool lineCut = false;      // `line` holds only the start of a longer line
    // `start` and `size` are both file offsets. A last line with no '\n' before `size` is never
    // fed, so it never causes a cut.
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
                // Once the gathered start would pass kScanChunk bytes, the rest of the line is
                // dropped and only that start is fed.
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
            if (counter.Feed(whole) && counter.Count() > kMaxBoundaryLines) {
                // The line break before a boundary line belongs to the boundary, not to the part it ends.
                char before[2] = {};
                // Reads stay at or after `start`. A boundary line at 1000 preceded by CR LF cuts
                // at 998; after a bare '\n' at 999 it cuts at 999; otherwise it cuts at 1000.
                if (lineStart >= start + 2 && file.ReadAt(lineStart - 2, before, 2) == 2 && before[0] == '\r' &&
                    before[1] == '\n')
                    return lineStart - 2;
                return lineStart > start && file.ReadAt(lineStart - 1, before, 1) == 1 && before[0] == '\n'
                           ? lineStart - 1
                           : lineStart;
            }
            line.clear();
            lineCut = false;
            // The file offset just past this line's '\n', where the next line begins.
            lineStart = offset + stop;
            pos = stop;
        }
        offset += n;
    }
    return size;
}

}  // namespace vt::rdo
