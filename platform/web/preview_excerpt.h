// What the preview keeps of a mail handed over in pieces: every header and boundary line, and the first few MiB
// of each part's content, so that the preview's memory does not follow the size of the mail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt {

/// Content bytes kept of a text part (a body), of any other part, and of the mail in all; the top-level header
/// and the header block of a part are kept up to their own bounds.
inline constexpr std::size_t kExcerptTextPart = 4u << 20;
inline constexpr std::size_t kExcerptOtherPart = 16u << 20;
inline constexpr std::size_t kExcerptTotal = 40u << 20;
inline constexpr std::size_t kExcerptMailHeader = 16u << 20;
inline constexpr std::size_t kExcerptPartHeader = 64u << 10;
/// A header line is kept up to this many bytes (a little more than the header reader looks at of one value).
inline constexpr std::size_t kExcerptHeaderLine = (4u << 20) + 1024;
/// A line that begins with "--" (a boundary, or content that looks like one) is kept up to this many bytes.
inline constexpr std::size_t kExcerptBoundaryLine = 1024;

/// Feed the mail's pieces in order, then Take the excerpt. The excerpt is the mail itself while nothing passes a
/// bound. Past a bound the rest of a line or part is left out, but every line break stays, so the parts, their
/// header blocks and the boundaries between them keep their places: a parser finds the same parts, with their
/// content cut short. A line cut inside a UTF-8 sequence loses the sequence's first bytes too. The bounds make
/// the excerpt at most kExcerptTotal plus the header bounds long, whatever the mail. One thread at a time.
class CPreviewExcerpt {
public:
    void Feed(std::string_view piece);
    /// The excerpt (the object is empty afterwards).
    std::string Take();

    /// Something was left out.
    bool IsCut() const { return m_cut; }
    /// Content of a text part that is not marked as an attachment was left out: a body shows cut short.
    bool IsTextCut() const { return m_textCut; }

private:
    enum class Zone { MailHeader, PartHeader, Content };

    /// Bytes of the current line (no line feed among them).
    void AddToLine(std::string_view bytes);
    void KeepLineBytes(std::string_view bytes);
    void EndLine();
    /// The room left for the current line's bytes.
    std::size_t Room() const;
    void Kept(std::size_t count);
    void LeftOut();
    /// The content of the part whose header block begins at m_headerAt follows.
    void StartContent();

    std::string m_out;
    Zone m_zone = Zone::MailHeader;
    std::string m_lineHead;        ///< the first bytes of a content line, until it shows whether it begins with "--"
    bool m_headDecided = false;    ///< the current content line is known to begin with "--" or not
    bool m_boundaryLine = false;   ///< the current line began with "--" in content
    std::size_t m_lineSeen = 0;    ///< bytes of the current line seen
    std::size_t m_lineKept = 0;    ///< of them kept
    bool m_lineEndsInCr = false;
    bool m_lineCut = false;        ///< the rest of the current line is left out
    std::size_t m_zoneKept = 0;    ///< bytes kept of the current header block or part content
    std::size_t m_bodyKept = 0;    ///< bytes kept after the top-level header
    std::size_t m_headerAt = 0;    ///< where the current header block begins in m_out
    bool m_partIsText = true;      ///< the content that follows is a text part and no attachment
    bool m_cut = false;
    bool m_textCut = false;
};

}  // namespace vt
