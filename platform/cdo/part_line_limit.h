// The bound on how many parts of a mail are parsed: counted in the boundary lines of the mail's own multiparts,
// so that ordinary text lines that begin with "--" never cut a body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vt {

/// The boundary lines of a mail that the MIME reader and the import parse; the parts past them are not read
/// as parts (the reader leaves them out, the import keeps their text whole).
inline constexpr std::size_t kMaxBoundaryLines = 10000;

/// Counts the boundary lines of a mail's multiparts in its body, fed line by line: those of the top-level
/// multipart and of every multipart named in the header of a part (or of a mail attached as one) below it.
/// A body that is no multipart has none. Any thread; one body at a time.
class CBoundaryLineCounter {
public:
    /// `contentType`: the value of the mail's top-level Content-Type field (empty when it has none).
    explicit CBoundaryLineCounter(std::string_view contentType);
    /// Takes the next line of the body (with or without its line break); true when it is a boundary line.
    bool Feed(std::string_view line);
    /// Boundary lines fed so far.
    std::size_t Count() const { return m_count; }
    /// False when the body is no multipart (nothing it is fed is a boundary line).
    bool HasBoundaries() const { return !m_boundaries.empty(); }
    /// True between a boundary line and the empty line that ends the part's header (or that of the mail
    /// attached as the part).
    bool InPartHeader() const { return m_inHeader; }

private:
    std::unordered_set<std::string> m_boundaries;
    std::size_t m_count = 0;
    bool m_inHeader = false;       // in the header of a part (or of the mail attached as one)
    bool m_inContentType = false;  // the last field of that header was Content-Type
    std::string m_type;
};

/// Any thread. Where `body` (the text after the top-level header block, whose Content-Type value is
/// `contentType`) is cut so that at most `maxLines` boundary lines are read: where the line break before the
/// first boundary line past the bound starts (it belongs to that boundary), else body.size().
std::size_t CutAfterBoundaryLines(std::string_view body, std::string_view contentType, std::size_t maxLines);

}  // namespace vt
