// The pages of one B-tree (block or node) as the last commit wrote them, and which of its leaves changed since,
// so that a commit writes only the changed leaves and the branches on their way to the root. Used by the
// store's committing thread only.
#pragma once

#include "pst_blocks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vt::pst {

class BTreePages {
public:
    /// The entries a tree is written from, in key order.
    struct Entries {
        std::size_t count = 0;
        std::function<std::uint64_t(std::size_t i)> key;
        /// Writes entry i into a leaf's data at `at`.
        std::function<void(std::string& data, std::size_t at, std::size_t i)> put;
    };
    /// Gives a page's 496 data bytes their place in the file and returns it.
    using PagePlacer = std::function<Bref(const std::string& data)>;

    /// The entry with `key` was added, changed or removed since the last Write.
    void Touch(std::uint64_t key);
    /// Writes the pages of the tree of `entries` that differ from the last Write's (every page the first time)
    /// and returns the root. Unchanged pages are kept where they lie; the offsets of the last Write's pages
    /// that the tree no longer uses are added to `freed`. Never more pages are written than the whole tree has.
    Bref Write(std::size_t leafEntrySize, const Entries& entries, const PagePlacer& place,
               std::vector<std::uint64_t>& freed);
    /// Calls `f` with the offset of every page of the tree as the last Write left it.
    void ForEachPage(const std::function<void(std::uint64_t ib)>& f) const;

private:
    struct Page {
        std::uint64_t key = 0;  ///< its first entry's key
        Bref ref;
        std::uint32_t count = 0;  ///< entries (a leaf) or child pages (a branch)
    };
    struct Level {
        std::vector<Page> pages;
        std::vector<std::uint8_t> changed;  ///< per page: not one of the last Write's pages
    };
    /// Lays the tree out level by level; with `place` null only counts the pages that would be written.
    std::size_t LayOut(std::size_t leafEntrySize, const Entries& entries,
                       const PagePlacer* place, std::vector<Level>& levels, std::vector<std::uint64_t>& freed) const;

    std::vector<std::vector<Page>> m_levels;  ///< leaves first, the root's level last; empty before the first Write
    std::vector<std::uint8_t> m_dirty;        ///< per leaf: touched since the last Write
};

}  // namespace vt::pst
