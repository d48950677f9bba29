// The store's name-to-id map: named properties (property set and LID or name) and the ids >= 0x8000 they get.
#pragma once

#include "pst_file.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::pst {

/// Names in the order of their ids (index i is id 0x8000 + i). Any thread: every call takes the map's lock.
class NameToIdMap {
public:
    /// The id of `name`, given out now when it is new; 0 once every id is taken.
    std::uint16_t IdOf(const NamedPropertyName& name);
    /// The id of `name` when it is in the map, else 0; adds nothing.
    std::uint16_t Find(const NamedPropertyName& name) const;
    /// Sets `named` on every property of `props` whose id is one of the map's.
    void NameProperties(std::vector<Property>& props) const;
    /// True when names were added since the map was last encoded or decoded.
    bool Changed() const;

    /// The map's property-context properties (the GUID, entry and string streams and the hash buckets); the
    /// map counts as unchanged afterwards.
    std::vector<Property> Encode();
    /// The names from the map's property-context properties; false with a reason for a damaged map.
    bool Decode(const std::vector<Property>& props, std::string& error);

    static const std::string& PsPublicStrings();
    static const std::string& PsMapi();

private:
    mutable std::mutex m_lock;
    std::vector<NamedPropertyName> m_names;
    bool m_changed = false;
};

}  // namespace vt::pst
