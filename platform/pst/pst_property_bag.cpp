// PropertyBag: an ordered set of properties keyed by id (or by name for named properties).
#include "pst_file.h"

#include <algorithm>

namespace vt::pst {

void PropertyBag::Set(Property p)
{
    // A named property matches only a named one with an equal name, and an unnamed one only an
    // unnamed one with the same id. A match is replaced in place, keeping the order; otherwise the
    // property is appended.
    auto same = [&](const Property& q) {
        if (p.named || q.named)
            return p.named && q.named && *p.named == *q.named;
        return q.id == p.id;
    };
    auto it = std::find_if(m_props.begin(), m_props.end(), same);
    if (it != m_props.end())
        *it = std::move(p);
    else
        m_props.push_back(std::move(p));
}

// Named properties are skipped even when their id is equal.
const Property* PropertyBag::Find(std::uint16_t id) const
{
    for (const auto& p : m_props)
        if (!p.named && p.id == id)
            return &p;
    return nullptr;
}

const Property* PropertyBag::FindNamed(const NamedPropertyName& name) const
{
    for (const auto& p : m_props)
        if (p.named && *p.named == name)
            return &p;
    return nullptr;
}

bool PropertyBag::Remove(std::uint16_t id)
{
    // Only the first unnamed match is erased; false when there is none, and the bag is left as it
    // was.
    auto it = std::find_if(m_props.begin(), m_props.end(), [&](const Property& p) { return !p.named && p.id == id; });
    if (it == m_props.end())
        return false;
    m_props.erase(it);
    return true;
}

}  // namespace vt::pst
