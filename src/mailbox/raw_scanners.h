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

}  // namespace vt
