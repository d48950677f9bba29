// The allocation maps of a store (AMap, PMap, FMap, FPMap pages): which 64-byte slots of each interval are in
// use, kept from commit to commit so that a commit writes only the maps of the intervals that changed. Used by
// the store's committing thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vt::pst {

/// The allocation-map page offsets reserved at the start of AMap interval `k` (AMap, PMap, FMap, FPMap).
std::uint64_t ReservedMapBytes(std::uint64_t k);

class AllocationMap {
public:
    /// False until Reset: the map knows nothing of the file.
    bool Known() const { return m_known; }
    /// Forgets everything (for a store read from a file, whose maps are rebuilt at its first commit).
    void Forget();
    /// Starts over with `intervals` intervals, nothing in use but their own map pages; every map page is
    /// written by the next WriteChanged.
    void Reset(std::uint64_t intervals);
    /// Adds intervals up to `intervals`, their map pages in use.
    void Grow(std::uint64_t intervals);
    /// The `size` bytes at `ib` are in use now (a block or a page), or free again.
    void Use(std::uint64_t ib, std::uint64_t size) { Mark(ib, size, true); }
    void Free(std::uint64_t ib, std::uint64_t size) { Mark(ib, size, false); }

    /// Writes the map pages of what changed since the last WriteChanged (or Reset): the AMaps of the intervals
    /// whose slots changed, the FMaps whose figures changed, and every map page of the intervals added.
    using PageWriter = std::function<bool(std::uint64_t at, const std::string& page)>;
    bool WriteChanged(const PageWriter& write);

    std::uint64_t Intervals() const { return m_longest.size(); }
    /// Free bytes in all intervals, as of the last WriteChanged.
    std::uint64_t FreeBytes() const { return m_freeSlots * 64; }
    /// The longest run of free slots in interval `k` (at most 255), as of the last WriteChanged.
    std::uint8_t Longest(std::uint64_t k) const { return m_longest[k]; }

private:
    void Mark(std::uint64_t ib, std::uint64_t size, bool used);

    bool m_known = false;
    std::vector<std::uint8_t> m_bits;       ///< one bit per 64-byte slot, 496 bytes per interval
    std::vector<std::uint8_t> m_longest;    ///< per interval
    std::vector<std::uint16_t> m_free;      ///< free slots per interval
    std::vector<std::uint8_t> m_changed;    ///< per interval: slots changed since the last WriteChanged
    std::uint64_t m_written = 0;            ///< intervals whose map pages were written before
    std::uint64_t m_freeSlots = 0;
};

}  // namespace vt::pst
