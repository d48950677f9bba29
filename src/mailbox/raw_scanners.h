// Scanning one raw mail in memory: header values by field name and the ".imm" attachment markers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

/// The value of the first line that begins with `name` (the field name with its colon) and has a non-empty
/// value: at offset 0 the data must begin with `name`, elsewhere a line feed must stand before it; the last
/// line feed examined stands at least two bytes before the end. Every byte up to the next line feed is widened
/// to one character. Empty when there is no such line or the data is at most `noScanUpTo` bytes long. Any thread.
std::wstring ScanRawHeaderValue(const std::uint8_t* data, std::uint64_t length, std::string_view name,
                                std::uint64_t noScanUpTo);

/// Longest attachment entry kept (longer than any path a file can be opened by), and most entries taken from
/// one mail: a line packed with markers would otherwise keep a copy of its whole rest per marker.
constexpr std::size_t kMaxAttachmentEntryLength = 4096;
constexpr std::size_t kMaxAttachmentEntriesPerMail = 1024;

/// Appends, for every "[%ImFilePath%]" marker (the 14 bytes ending before the last byte at the latest), the rest
/// of its line up to CR, LF or the end of the data, widened byte by byte. True when a marker was found. Any thread.
bool ScanImmAttachmentMarkers(const std::uint8_t* data, std::uint64_t length, std::vector<std::wstring>& entries);

/// The same scan over a mail handed over in pieces, in order: after the last piece, Finish appends exactly the
/// entries ScanImmAttachmentMarkers appends for the whole mail, and gives its result. Holds only the entries and
/// the last bytes of a marker cut by a piece's end. One object per mail; the caller's thread.
class CImmMarkerScanner {
public:
    void Feed(const char* data, std::size_t size);
    bool Finish(std::vector<std::wstring>& entries);

private:
    void Take(std::uint8_t b);

    std::vector<std::wstring> m_entries;
    std::vector<std::size_t> m_open;  ///< entries whose line goes on, in the order of their markers
    std::uint8_t m_window[14] = {};   ///< the last 14 bytes, as a ring
    std::uint64_t m_seen = 0;
    bool m_pending = false;  ///< a marker ends at the last byte taken: an entry once another byte follows
    bool m_stopped = false;  ///< the most entries are taken: markers are no longer looked for
    bool m_found = false;
};

}  // namespace vt
