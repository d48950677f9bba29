// A B-tree written again after changes: only the changed pages and their way to the root are written, the
// pages kept are exactly those not given back, and the tree holds every entry in order.
#include "pst/pst_btree_pages.h"
#include "pst/pst_bytes.h"
#include "pst/pst_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vt::pst;
using namespace vt::pst::layout;

namespace {

using Entry = std::pair<std::uint64_t, std::uint64_t>;  // key, value

/// Pages in memory, a tree written into them, and a walk that checks it.
struct PageFile {
    std::map<std::uint64_t, std::string> pages;
    std::uint64_t next = kPageSize;
    std::size_t placed = 0;

    Bref Write(BTreePages& tree, const std::vector<Entry>& entries, std::vector<std::uint64_t>& freed,
               std::set<std::uint64_t>& placedNow)
    {
        placed = 0;
        return tree.Write(kBbtEntrySize,
                          {entries.size(), [&](std::size_t i) { return entries[i].first; },
                           [&](std::string& data, std::size_t at, std::size_t i) {
                               Put64(data, at, entries[i].first);
                               Put64(data, at + 8, entries[i].second);
                           }},
                          [&](const std::string& data) {
                              const std::uint64_t ib = next;
                              next += kPageSize;
                              pages[ib] = data;
                              placedNow.insert(ib);
                              ++placed;
                              return Bref{ib + 1, ib};
                          },
                          freed);
    }

    /// The entries under `ref`, with every page reached in `seen`; fails the test on a malformed page.
    void Walk(const Bref& ref, int parentLevel, std::uint64_t low, std::vector<Entry>& out,
              std::set<std::uint64_t>& seen, bool isRoot) const
    {
        ASSERT_EQ(ref.bid, ref.ib + 1);
        const auto it = pages.find(ref.ib);
        ASSERT_NE(it, pages.end());
        ASSERT_TRUE(seen.insert(ref.ib).second) << "a page is used twice";
        const std::string& p = it->second;
        const unsigned cEnt = Get8(p, kBtCEnt), cbEnt = Get8(p, kBtCbEnt);
        const int level = Get8(p, kBtCLevel);
        if (parentLevel >= 0) {
            ASSERT_EQ(level, parentLevel - 1);
        }
        ASSERT_TRUE(cEnt > 0 || (isRoot && level == 0)) << "an empty page below the root";
        ASSERT_EQ(cbEnt, level > 0 ? kBtEntrySize : kBbtEntrySize);
        ASSERT_EQ(Get8(p, kBtCEntMax), kBtEntries / cbEnt);
        for (unsigned i = 0; i < cEnt; ++i) {
            const std::uint64_t key = Get64(p, i * cbEnt);
            if (i == 0 && !isRoot) {
                ASSERT_EQ(key, low) << "a branch's key is not its child's first key";
            }
            if (level > 0) {
                Walk({Get64(p, i * cbEnt + 8), Get64(p, i * cbEnt + 16)}, level, key, out, seen, false);
            } else {
                ASSERT_TRUE(out.empty() || key > out.back().first);
                out.push_back({key, Get64(p, i * cbEnt + 8)});
            }
        }
    }
};

struct Change {
    const char* name;
    std::size_t initial;
    /// Changes the entries and touches every key it adds, changes or removes.
    std::function<void(std::vector<Entry>&, BTreePages&)> apply;
    std::size_t maxPages;  ///< pages the second write may take
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

std::vector<Entry> Keys(std::size_t n)
{
    std::vector<Entry> e;
    for (std::size_t i = 0; i < n; ++i) e.push_back({(i + 1) * 4, i});
    return e;
}

void EraseRange(std::vector<Entry>& e, BTreePages& t, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) t.Touch(e[i].first);
    e.erase(e.begin() + static_cast<std::ptrdiff_t>(from), e.begin() + static_cast<std::ptrdiff_t>(to));
}

// 10,000 leaf entries: 500 leaves, 25 branches, 2 above them and the root, 528 pages in all.
const Change kChanges[] = {
    {"NothingChanged", 10000, [](auto&, auto&) {}, 0},
    {"OneValueInTheMiddle", 10000,
     [](auto& e, auto& t) {
         e[5000].second = 99;
         t.Touch(e[5000].first);
     },
     4},
    {"AppendedAtTheEnd", 10000,
     [](auto& e, auto& t) {
         for (std::uint64_t k = 0; k < 100; ++k) {
             e.push_back({1'000'000 + k, k});
             t.Touch(1'000'000 + k);
         }
     },
     12},
    {"InsertedBeforeTheFirst", 10000,
     [](auto& e, auto& t) {
         e.insert(e.begin(), Entry{1, 7});
         t.Touch(1);
     },
     6},
    {"ALeafAndMoreRemoved", 10000, [](auto& e, auto& t) { EraseRange(e, t, 3000, 3045); }, 8},
    {"OneLeftInItsLeaf", 10000, [](auto& e, auto& t) { EraseRange(e, t, 2001, 2020); }, 5},
    {"EverythingRemoved", 10000, [](auto& e, auto& t) { EraseRange(e, t, 0, e.size()); }, 1},
    {"ShrunkToOneLeaf", 10000, [](auto& e, auto& t) { EraseRange(e, t, 3, e.size()); }, 1},
    {"GrownFromOneLeaf", 5,
     [](auto& e, auto& t) {
         for (std::uint64_t k = 0; k < 1000; ++k) {
             e.push_back({1000 + k, k});
             t.Touch(1000 + k);
         }
     },
     55},
    // Touched all over: no more is written than the whole tree.
    {"EveryTenthChanged", 10000,
     [](auto& e, auto& t) {
         for (std::size_t i = 0; i < e.size(); i += 10) {
             ++e[i].second;
             t.Touch(e[i].first);
         }
     },
     528},
};

class BTreePagesTest : public ::testing::TestWithParam<Change> {};

TEST_P(BTreePagesTest, WritesOnlyWhatChangedAndKeepsTheRest)
{
    PageFile file;
    BTreePages tree;
    std::vector<Entry> entries = Keys(GetParam().initial);
    std::vector<std::uint64_t> freed;
    std::set<std::uint64_t> placed;
    const Bref first = file.Write(tree, entries, freed, placed);
    EXPECT_TRUE(freed.empty());
    std::vector<Entry> read;
    std::set<std::uint64_t> before;
    file.Walk(first, -1, 0, read, before, true);
    ASSERT_EQ(read, entries);

    GetParam().apply(entries, tree);
    placed.clear();
    const Bref second = file.Write(tree, entries, freed, placed);
    EXPECT_LE(file.placed, GetParam().maxPages);
    read.clear();
    std::set<std::uint64_t> after;
    file.Walk(second, -1, 0, read, after, true);
    ASSERT_EQ(read, entries);
    // The tree uses the pages it had, less those given back, and the new ones: nothing else, nothing lost.
    std::set<std::uint64_t> expected = before;
    for (const std::uint64_t ib : freed) ASSERT_EQ(expected.erase(ib), 1u) << "a page given back twice or unknown";
    expected.insert(placed.begin(), placed.end());
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, BTreePagesTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Many rounds of mixed changes, as a store's commits see them: the tree stays whole and its pages stay filled.
TEST(BTreePages, StaysSoundAndFilledOverManyRounds)
{
    PageFile file;
    BTreePages tree;
    std::vector<Entry> entries = Keys(3000);
    std::mt19937 rng(7);
    std::set<std::uint64_t> live;
    std::uint64_t nextKey = 1'000'000;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint64_t> freed;
        std::set<std::uint64_t> placed;
        const Bref root = file.Write(tree, entries, freed, placed);
        for (const std::uint64_t ib : freed) ASSERT_EQ(live.erase(ib), 1u);
        live.insert(placed.begin(), placed.end());
        std::vector<Entry> read;
        std::set<std::uint64_t> seen;
        file.Walk(root, -1, 0, read, seen, true);
        ASSERT_EQ(read, entries) << "round " << round;
        ASSERT_EQ(seen, live) << "round " << round;
        std::size_t leaves = 0;
        for (const std::uint64_t ib : seen) leaves += Get8(file.pages[ib], kBtCLevel) == 0;
        EXPECT_LE(leaves, 2 * entries.size() / kBbtMaxLeaf + 2) << "round " << round;
        // Appends at the end, removals and changes anywhere.
        const std::size_t appends = rng() % 200;
        for (std::size_t i = 0; i < appends; ++i) {
            entries.push_back({nextKey, i});
            tree.Touch(nextKey);
            nextKey += 4;
        }
        const std::size_t removals = rng() % 150;
        for (std::size_t i = 0; i < removals && !entries.empty(); ++i) {
            const std::size_t at = rng() % entries.size();
            tree.Touch(entries[at].first);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
        }
        for (int i = 0; i < 20 && !entries.empty(); ++i) {
            Entry& e = entries[rng() % entries.size()];
            ++e.second;
            tree.Touch(e.first);
        }
    }
}

}  // namespace
