// The named-property mapping of an Outlook item file: ids from 0x8000 given to the named properties of a
// message and everything it embeds, and the "__nameid_version1.0" storage that records them.
#pragma once

#include "msg/cfb_writer.h"
#include "pst/pst_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt::msg {

/// Any thread; one per file written.
class NamedPropertyMap {
public:
    /// The id of `name` in this file, given out on first use (0x8000, 0x8001, ...); 0 when the map is full.
    std::uint16_t IdOf(const pst::NamedPropertyName& name);
    /// Gives ids to every named property of `message`, its recipients, attachments and embedded messages, so
    /// that the storage can be written before the objects that use it.
    void Collect(const pst::MessageData& message);
    /// Writes the storage (GUID, entry and string streams, and the id-to-name streams) into the root.
    bool WriteStorage(CfbStorage& root) const;

private:
    std::uint16_t GuidIndex(const std::string& guid);

    std::vector<pst::NamedPropertyName> m_names;  ///< index = id - 0x8000
    std::vector<std::uint16_t> m_guidIndex;       ///< per name: 1 PS_MAPI, 2 PS_PUBLIC_STRINGS, 3+ the GUID stream
    std::vector<std::string> m_guids;             ///< the GUID stream's entries
};

/// Any thread. The property-set GUIDs with fixed indexes in the map, as stored (16 bytes).
std::string PsMapiGuid();
std::string PsPublicStringsGuid();

}  // namespace vt::msg
