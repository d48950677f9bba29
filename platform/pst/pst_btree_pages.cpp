// BTreePages: a B-tree written again only where it changed.
#include "pst_btree_pages.h"

#include "pst_bytes.h"
#include "pst_layout.h"

#include <algorithm>

namespace vt::pst {

using namespace layout;

namespace {

constexpr std::size_t kPageDataBytes = kBtEntries + 8;

/// One level's items (entries for the leaves, the pages of the level below for a branch level).
struct Items {
    std::size_t count = 0;
    std::function<std::uint64_t(std::size_t)> key;
    std::function<void(std::string&, std::size_t, std::size_t)> put;
};

}  // namespace

void BTreePages::Touch(std::uint64_t key)
{
    if (m_levels.empty())
        return;
    const std::vector<Page>& leaves = m_levels.front();
    auto it = std::upper_bound(leaves.begin(), leaves.end(), key,
                               [](std::uint64_t k, const Page& p) { return k < p.key; });
    // A key below the first leaf's goes to the first leaf.
    m_dirty[it == leaves.begin() ? 0 : static_cast<std::size_t>(it - leaves.begin()) - 1] = 1;
}

void BTreePages::ForEachPage(const std::function<void(std::uint64_t)>& f) const
{
    for (const auto& level : m_levels)
        for (const Page& p : level) f(p.ref.ib);
}

std::size_t BTreePages::LayOut(std::size_t leafEntrySize, const Entries& entries,
                               const PagePlacer* place, std::vector<Level>& levels,
                               std::vector<std::uint64_t>& freed) const
{
    levels.clear();
    levels.reserve(32);  // the items of a level refer to the level below: no reallocation
    std::size_t written = 0;
    Items items{entries.count, entries.key, entries.put};
    std::size_t entrySize = leafEntrySize;
    for (std::size_t depth = 0;; ++depth) {
        const std::size_t entMax = kBtEntries / entrySize;
        static const std::vector<Page> kNone;
        const std::vector<Page>& old = depth < m_levels.size() ? m_levels[depth] : kNone;
        // Which of the old pages changed: for the leaves, those touched; for a branch, those whose children did.
        std::vector<std::uint8_t> dirty;
        if (depth == 0) {
            dirty = m_dirty;
            dirty.resize(old.size(), 1);
        } else if (!old.empty()) {
            const Level& below = levels[depth - 1];
            dirty.assign(old.size(), 0);
            std::vector<std::uint32_t> children(old.size(), 0);
            std::size_t p = 0;
            for (std::size_t i = 0; i < below.pages.size(); ++i) {
                while (p + 1 < old.size() && below.pages[i].key >= old[p + 1].key) ++p;
                ++children[p];
                if (below.changed[i])
                    dirty[p] = 1;
            }
            for (std::size_t q = 0; q < old.size(); ++q)
                if (children[q] != old[q].count)
                    dirty[q] = 1;
        }

        Level out;
        // Writes one page of items [from, to) (none: an empty tree's one leaf).
        auto emit = [&](std::size_t from, std::size_t to) {
            Bref ref;
            if (place) {
                std::string data(kPageDataBytes, '\0');
                for (std::size_t i = from; i < to; ++i) items.put(data, (i - from) * entrySize, i);
                Put8(data, kBtCEnt, static_cast<std::uint8_t>(to - from));
                Put8(data, kBtCEntMax, static_cast<std::uint8_t>(entMax));
                Put8(data, kBtCbEnt, static_cast<std::uint8_t>(entrySize));
                Put8(data, kBtCLevel, static_cast<std::uint8_t>(depth));
                ref = (*place)(data);
            }
            out.pages.push_back({from < to ? items.key(from) : 0, ref, static_cast<std::uint32_t>(to - from)});
            out.changed.push_back(1);
            ++written;
        };
        // Packs items [first, last) into as few pages as hold them, spread evenly so that none is nearly empty.
        auto pack = [&](std::size_t first, std::size_t last) {
            const std::size_t n = last - first;
            const std::size_t pages = (n + entMax - 1) / entMax;
            for (std::size_t q = 0; q < pages; ++q) emit(first + q * n / pages, first + (q + 1) * n / pages);
        };
        // The first item at or past `key`, from item `from` on.
        auto firstFrom = [&](std::size_t from, std::uint64_t key) {
            std::size_t lo = from, hi = items.count;
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (items.key(mid) < key)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        };
        // Where the items of the old pages before page k end.
        auto endBefore = [&](std::size_t k, std::size_t from) {
            return k == old.size() ? items.count : firstFrom(from, old[k].key);
        };

        std::size_t i = 0;
        for (std::size_t j = 0; j < old.size();) {
            const Page& p = old[j];
            // A page nobody touched is kept, when its items are where it had them (a cheap check of the bounds).
            bool keep = !dirty[j] && p.count > 0 && i + p.count <= items.count && items.key(i) == p.key;
            if (keep) {
                const std::size_t end = i + p.count;
                if (j + 1 == old.size())
                    keep = end == items.count;
                else
                    keep = items.key(end - 1) < old[j + 1].key && (end == items.count || items.key(end) >= old[j + 1].key);
            }
            if (keep) {
                out.pages.push_back(p);
                out.changed.push_back(0);
                i += p.count;
                ++j;
                continue;
            }
            // A run of changed pages is written afresh; one that would fill less than half a page takes in the
            // pages after it, so that the tree does not fill up with nearly empty pages.
            std::size_t k = j + 1;
            while (k < old.size() && dirty[k]) ++k;
            std::size_t end = endBefore(k, i);
            while (end - i < entMax / 2 && k < old.size()) {
                ++k;
                while (k < old.size() && dirty[k]) ++k;
                end = endBefore(k, i);
            }
            for (std::size_t q = j; q < k; ++q) freed.push_back(old[q].ref.ib);
            pack(i, end);
            i = end;
            j = k;
        }
        if (old.empty())
            pack(0, items.count);
        if (out.pages.empty())
            emit(0, 0);
        levels.push_back(std::move(out));
        if (levels.back().pages.size() == 1) {
            // The root: the old levels above it are no longer needed.
            for (std::size_t d = depth + 1; d < m_levels.size(); ++d)
                for (const Page& q : m_levels[d]) freed.push_back(q.ref.ib);
            return written;
        }
        const Level& below = levels.back();
        items.count = below.pages.size();
        items.key = [&below](std::size_t n) { return below.pages[n].key; };
        items.put = [&below](std::string& data, std::size_t at, std::size_t n) {
            Put64(data, at, below.pages[n].key);
            Put64(data, at + 8, below.pages[n].ref.bid);
            Put64(data, at + 16, below.pages[n].ref.ib);
        };
        entrySize = kBtEntrySize;
    }
}

Bref BTreePages::Write(std::size_t leafEntrySize, const Entries& entries,
                       const PagePlacer& place, std::vector<std::uint64_t>& freed)
{
    // The whole tree's page count, level by level.
    std::size_t whole = 0;
    for (std::size_t n = entries.count, entMax = kBtEntries / leafEntrySize;;) {
        const std::size_t pages = std::max<std::size_t>(1, (n + entMax - 1) / entMax);
        whole += pages;
        if (pages == 1)
            break;
        n = pages;
        entMax = kBtEntries / kBtEntrySize;
    }
    std::vector<Level> levels;
    if (!m_levels.empty()) {
        // Counted first: should the changes be spread so wide that the changed pages came to more than the
        // whole tree (which a commit's reserved room is made for), the tree is written whole.
        std::vector<std::uint64_t> unused;
        if (LayOut(leafEntrySize, entries, nullptr, levels, unused) > whole) {
            ForEachPage([&](std::uint64_t ib) { freed.push_back(ib); });
            m_levels.clear();
        }
    }
    LayOut(leafEntrySize, entries, &place, levels, freed);
    m_levels.clear();
    for (Level& l : levels) m_levels.push_back(std::move(l.pages));
    m_dirty.assign(m_levels.front().size(), 0);
    const Page& root = m_levels.back().front();
    return root.ref;
}

}  // namespace vt::pst
