// AllocationMap: the store's allocation maps, written again only where they changed.
#include "pst_allocation_map.h"

#include "pst_blocks.h"
#include "pst_layout.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

namespace {

// One bit per 64-byte slot: with the 496 data bytes of a page, an AMap interval holds 3968 slots.
constexpr std::uint64_t kSlotsPerInterval = kPageData * 8;

// An interval carries an FMap from kFMapFirstAMap on, then once every kAMapsPerFMap intervals;
// FPMaps follow the same rule with their own constants.
bool HasFMap(std::uint64_t k) { return k >= kFMapFirstAMap && (k - kFMapFirstAMap) % kAMapsPerFMap == 0; }
bool HasFPMap(std::uint64_t k) { return k >= kFPMapFirstAMap && (k - kFPMapFirstAMap) % kAMapsPerFPMap == 0; }

}  // namespace

std::uint64_t ReservedMapBytes(std::uint64_t k)
{
    std::uint64_t n = kPageSize;  // AMap
    // Interval 0 always carries a PMap as well, since 0 % kAMapsPerPMap is 0.
    if (k % kAMapsPerPMap == 0) n += kPageSize;
    if (HasFMap(k)) n += kPageSize;
    if (HasFPMap(k)) n += kPageSize;
    return n;
}

void AllocationMap::Forget()
{
    *this = AllocationMap{};
}

void AllocationMap::Reset(std::uint64_t intervals)
{
    Forget();
    // Set after Forget, which clears it.
    m_known = true;
    Grow(intervals);
}

void AllocationMap::Grow(std::uint64_t intervals)
{
    const std::uint64_t had = Intervals();
    if (intervals <= had)
        return;
    m_bits.resize(intervals * kPageData, 0);
    m_longest.resize(intervals, 0);
    m_free.resize(intervals, static_cast<std::uint16_t>(kSlotsPerInterval));
    // New intervals start all free and flagged changed, so the next WriteChanged writes their
    // AMaps.
    m_changed.resize(intervals, 1);
    m_freeSlots += (intervals - had) * kSlotsPerInterval;
    // Marks each new interval's own map pages used in the bits; m_free and m_freeSlots still count
    // them as free until WriteChanged recounts.
    for (std::uint64_t k = had; k < intervals; ++k) Use(kFirstAMap + k * kAMapCoverage, ReservedMapBytes(k));
}

void AllocationMap::Mark(std::uint64_t ib, std::uint64_t size, bool used)
{
    // The slot range rounds outward: ib = kFirstAMap + 100 with size 50 gives first 1 and last
    // (150 + 63) / 64 = 3, so slots 1 and 2; slots past the known intervals are ignored.
    const std::uint64_t first = (ib - kFirstAMap) / 64;
    const std::uint64_t last = std::min<std::uint64_t>((ib - kFirstAMap + size + 63) / 64, m_bits.size() * 8);
    for (std::uint64_t s = first; s < last; ++s) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (s % 8));
        if (used)
            m_bits[s / 8] |= bit;
        else
            m_bits[s / 8] &= static_cast<std::uint8_t>(~bit);
    }
    // Flags every interval the range touched.
    if (first < last)
        for (std::uint64_t k = first / kSlotsPerInterval; k <= (last - 1) / kSlotsPerInterval; ++k) m_changed[k] = 1;
}

bool AllocationMap::WriteChanged(const PageWriter& write)
{
    const std::uint64_t intervals = Intervals();
    std::vector<std::uint64_t> fmaps;  // the intervals holding an FMap to write again
    for (std::uint64_t k = 0; k < intervals; ++k) {
        if (!m_changed[k])
            continue;
        m_changed[k] = 0;
        unsigned run = 0, best = 0, free = 0;
        const std::uint8_t* bits = &m_bits[k * kPageData];
        for (std::size_t i = 0; i < kSlotsPerInterval; ++i) {
            if (bits[i / 8] & (0x80 >> (i % 8))) {
                run = 0;
            } else {
                ++free;
                best = std::max(best, ++run);
            }
        }
        // Replaces the interval's old free count with the recount.
        m_freeSlots = m_freeSlots - m_free[k] + free;
        m_free[k] = static_cast<std::uint16_t>(free);
        const auto longest = static_cast<std::uint8_t>(std::min(best, 255u));
        // An FMap is written again when an interval's longest run changed or the interval is new;
        // intervals come in ascending order, so checking only the last entry keeps each FMap once.
        if (k >= kFMapFirstAMap && (longest != m_longest[k] || k >= m_written)) {
            const std::uint64_t f = kFMapFirstAMap + (k - kFMapFirstAMap) / kAMapsPerFMap * kAMapsPerFMap;
            if (fmaps.empty() || fmaps.back() != f)
                fmaps.push_back(f);
        }
        m_longest[k] = longest;
        const std::uint64_t at = kFirstAMap + k * kAMapCoverage;
        const std::string amap(reinterpret_cast<const char*>(bits), kPageData);
        if (!write(at, MakePage(amap, kPtypeAMap, at, at)))
            return false;
    }
    const std::string fullMap(kPageData, '\xFF');
    // PMap and FPMap pages are written once, all 0xFF, and only for intervals added since the last
    // call.
    for (std::uint64_t k = m_written; k < intervals; ++k) {
        std::uint64_t at = kFirstAMap + k * kAMapCoverage + kPageSize;
        if (k % kAMapsPerPMap == 0) {
            if (!write(at, MakePage(fullMap, kPtypePMap, at, at)))
                return false;
            at += kPageSize;
        }
        if (HasFMap(k))
            at += kPageSize;  // written below
        if (HasFPMap(k) && !write(at, MakePage(fullMap, kPtypeFPMap, at, at)))
            return false;
    }
    for (const std::uint64_t f : fmaps) {
        std::string fmap(kPageData, '\0');
        for (std::uint64_t j = 0; j < kAMapsPerFMap && f + j < intervals; ++j)
            fmap[j] = static_cast<char>(m_longest[f + j]);
        // The FMap follows the AMap, and follows the PMap too when that interval has one, as
        // ReservedMapBytes lays them out.
        const std::uint64_t at = kFirstAMap + f * kAMapCoverage + kPageSize * (f % kAMapsPerPMap == 0 ? 2 : 1);
        if (!write(at, MakePage(fmap, kPtypeFMap, at, at)))
            return false;
    }
    m_written = intervals;
    return true;
}

}  // namespace vt::pst
