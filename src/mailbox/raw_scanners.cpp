// Raw header values and ".imm" attachment markers of one mail held in memory.
#include "mailbox/raw_scanners.h"

#include "mailbox/mbox_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vt {
namespace {

constexpr char kMarker[] = "[%ImFilePath%]";
// Length of kMarker without its terminating zero.
constexpr std::uint64_t kMarkerLength = 14;

/// Widens the bytes from `pos` up to the first byte in `stops` (or the end), one character per byte.
std::wstring WidenLine(const std::uint8_t* data, std::uint64_t pos, std::uint64_t length, bool stopAtCr,
                       std::size_t maxChars)
{
    std::wstring out;
    // maxChars bounds the entry. A CR ends it only when stopAtCr is set, so header values keep a
    // CR that stands before their LF.
    while (pos < length && out.size() < maxChars) {
        const std::uint8_t b = data[pos];
        if (b == '\n' || (stopAtCr && b == '\r'))
            break;
        out.push_back(static_cast<wchar_t>(b));
        ++pos;
    }
    return out;
}

}  // namespace

std::wstring ScanRawHeaderValue(const std::uint8_t* data, std::uint64_t length, std::string_view name,
                                std::uint64_t noScanUpTo)
{
    const std::uint64_t window = name.size() + 1;  // line feed + name
    if (!data || length <= noScanUpTo || length <= window)
        return {};
    // Last start index at which the line feed and the name fit with one byte to spare. Example:
    // length 10 and "To:" give window 4 and lastWindow 5, so the name is read from bytes 6 to 8 at
    // most.
    const std::uint64_t lastWindow = length - window - 1;
    for (std::uint64_t i = 0; i <= lastWindow; ++i) {
        std::uint64_t valueStart;
        // Offset 0 is the only place where a name may begin without a line feed before it.
        if (i == 0) {
            if (std::memcmp(data, name.data(), name.size()) != 0)
                continue;
            valueStart = name.size();
        } else {
            if (data[i] != '\n' || std::memcmp(data + i + 1, name.data(), name.size()) != 0)
                continue;
            valueStart = i + window;
        }
        std::wstring value = WidenLine(data, valueStart, length, false, static_cast<std::size_t>(-1));
        // A matching line with an empty value is passed over and the search goes on.
        if (!value.empty())
            return value;
    }
    return {};
}

bool ScanImmAttachmentMarkers(const std::uint8_t* data, std::uint64_t length, std::vector<std::wstring>& entries)
{
    if (!data || length <= kMarkerLength)
        return false;
    bool found = false;
    std::size_t taken = 0;
    // The marker must end before the last byte, as in CImmMarkerScanner, where an entry starts
    // only once a byte follows the marker.
    const std::uint64_t lastWindow = length - kMarkerLength - 1;
    for (std::uint64_t i = 0; i <= lastWindow; ++i) {
        // Checking the first byte before memcmp skips the comparison at most positions.
        if (data[i] != '[' || std::memcmp(data + i, kMarker, kMarkerLength) != 0)
            continue;
        found = true;
        // found is set before this check, so a mail with more markers than the cap still reports
        // true.
        if (taken == kMaxAttachmentEntriesPerMail)
            break;  // the result is settled; more entries would only repeat the line's tail
        entries.push_back(WidenLine(data, i + kMarkerLength, length, true, kMaxAttachmentEntryLength));
        ++taken;
    }
    return found;
}

void CImmMarkerScanner::Feed(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        Take(static_cast<std::uint8_t>(data[i]));
}

void CImmMarkerScanner::Take(std::uint8_t b)
{
    if (m_pending) {
        // The marker is followed by a byte: its entry begins with this one.
        m_pending = false;
        m_found = true;
        // The new entry is opened so that this byte and the rest of its line are appended below.
        m_open.push_back(m_entries.size());
        m_entries.emplace_back();
    }
    if (!m_open.empty()) {
        // A line break closes every open entry at once, as WidenLine stops at CR or LF.
        if (b == '\r' || b == '\n') {
            m_open.clear();
        } else {
            // Every open entry gets the byte. An entry that reaches the length cap leaves m_open,
            // matching WidenLine's maxChars.
            std::erase_if(m_open, [&](std::size_t e) {
                m_entries[e].push_back(static_cast<wchar_t>(b));
                return m_entries[e].size() >= kMaxAttachmentEntryLength;
            });
        }
    }
    m_window[m_seen % kMarkerLength] = b;
    ++m_seen;
    // The window is compared only on a ']', since the marker ends with it.
    if (b != ']' || m_stopped || m_seen < kMarkerLength)
        return;
    // (m_seen + k) % 14 walks the ring from the oldest byte: after 14 bytes, m_seen is 14 and k =
    // 0 reads slot 0, the first byte taken.
    for (std::uint64_t k = 0; k < kMarkerLength; ++k)
        if (m_window[(m_seen + k) % kMarkerLength] != static_cast<std::uint8_t>(kMarker[k]))
            return;
    if (m_entries.size() == kMaxAttachmentEntriesPerMail)
        m_stopped = true;  // the result is settled; more entries would only repeat the line's tail
    else
        m_pending = true;
}

bool CImmMarkerScanner::Finish(std::vector<std::wstring>& entries)
{
    for (std::wstring& entry : m_entries)
        entries.push_back(std::move(entry));
    m_entries.clear();
    m_open.clear();
    m_pending = false;
    // The entries were moved out above; the found flag is reported and cleared together.
    return std::exchange(m_found, false);
}

std::wstring CMboxFile::GetRawFrom(const void* data, std::uint64_t length)
{
    return ScanRawHeaderValue(static_cast<const std::uint8_t*>(data), length, "From:", 7);
}

std::wstring CMboxFile::GetRawTo(const void* data, std::uint64_t length)
{
    return ScanRawHeaderValue(static_cast<const std::uint8_t*>(data), length, "To:", 4);
}

std::wstring CMboxFile::GetRawSubject(const void* data, std::uint64_t length)
{
    return ScanRawHeaderValue(static_cast<const std::uint8_t*>(data), length, "Subject:", 9);
}

int CMboxFile::CollectImmAttachments(const void* data, std::uint64_t length)
{
    // Gives the result as 1 or 0; the entries go to m_attachmentEntries.
    return ScanImmAttachmentMarkers(static_cast<const std::uint8_t*>(data), length, m_attachmentEntries) ? 1 : 0;
}

}  // namespace vt
