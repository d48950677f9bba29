// Property list helpers.
#include "pst_prop_values.h"

#include "pst_ltp.h"

namespace vt::pst {

// Scans in order and returns the first property with the id, or nullptr when none has it, so a
// later duplicate is never found.
const Property* FindProp(const std::vector<Property>& props, std::uint16_t id)
{
    for (const auto& p : props)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The replaced property keeps its place in the list; a new id goes at the end. `p` is moved in
// either case.
void SetProp(std::vector<Property>& props, Property p)
{
    for (auto& q : props)
        if (q.id == p.id) {
            q = std::move(p);
            return;
        }
    props.push_back(std::move(p));
}

std::int64_t IntOf(const Property* p, std::int64_t dflt)
{
    if (!p)
        return dflt;
    // A property whose value holds something other than an int64 also gets `dflt`.
    if (auto* v = std::get_if<std::int64_t>(&p->value))
        return *v;
    return dflt;
}

std::u16string StringOf(const Property* p)
{
    if (!p)
        return {};
    if (auto* v = std::get_if<std::u16string>(&p->value))
        return *v;
    return {};
}

std::size_t VariableSize(const Property& p)
{
    if (p.type == PropType::MultiUnicode) {
        const auto* list = std::get_if<std::vector<std::u16string>>(&p.value);
        if (!list)
            return 0;
        // MultiUnicode counts 4 bytes for the count, 4 per string and 2 per UTF-16 unit, so {"ab",
        // "c"} gives 4 + 8 + 6 = 18.
        std::size_t n = 4 + 4 * list->size();
        for (const auto& t : *list) n += t.size() * 2;
        return n;
    }
    if (const auto* t = std::get_if<std::u16string>(&p.value))
        return t->size() * 2;
    if (const auto* b = std::get_if<std::string>(&p.value))
        return b->size();
    if (const auto* c = std::get_if<ValueContent>(&p.value))
        return *c ? static_cast<std::size_t>((*c)->Size()) : 0;
    return 0;
}

std::size_t ValueSize(const Property& p)
{
    // A fixed size of zero means the type is variable-sized, so the value itself is measured.
    const std::size_t f = FixedSize(TypeCode(p.type));
    return f ? f : VariableSize(p);
}

}  // namespace vt::pst
