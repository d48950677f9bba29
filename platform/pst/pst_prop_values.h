// Finding, setting and sizing values in the store's property lists (ids already resolved).
#pragma once

#include "pst_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt::pst {

constexpr std::uint16_t TypeCode(PropType t) { return static_cast<std::uint16_t>(t); }

const Property* FindProp(const std::vector<Property>& props, std::uint16_t id);
/// Sets `p` in place of a property of the same id, or adds it.
void SetProp(std::vector<Property>& props, Property p);
std::int64_t IntOf(const Property* p, std::int64_t dflt = 0);
std::u16string StringOf(const Property* p);
/// The size a variable-size value has when stored, without encoding it.
std::size_t VariableSize(const Property& p);
/// The size a value has when stored.
std::size_t ValueSize(const Property& p);

}  // namespace vt::pst
