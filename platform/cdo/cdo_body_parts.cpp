/*
 * Presents the message's shared references to GMime parts as a 1-based attachment collection. Each
 * entry keeps its part alive through that reference, so it stays usable after the list or message
 * that gave it is gone.
 */
#include "cdo/cdo_body_parts.h"

#include "cdo/cdo_error.h"
#include "cdo/cdo_part_ref.h"
#include "os/text_convert.h"

#include <limits>

namespace vt {

CCdoBodyPart::CCdoBodyPart(std::shared_ptr<const Ref> ref) : m_ref(std::move(ref)) {}

std::wstring CCdoBodyPart::FileName() const
{
    if (!m_ref || !m_ref->object)
        throw CCdoError("no body part");
    GMimeObject* object = m_ref->object.Get();
    const char* name = nullptr;
    // GMime's own file name is tried for a leaf part first; the raw disposition and content-type
    // parameters follow, so a part without the leaf interface can still have a name.
    if (GMIME_IS_PART(object))
        name = g_mime_part_get_filename(GMIME_PART(object));
    if (!name)
        name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!name)
        name = g_mime_object_get_content_type_parameter(object, "name");
    return name ? FromUtf8(name) : std::wstring();
}

CCdoBodyParts::CCdoBodyParts(std::vector<std::shared_ptr<const CCdoBodyPart::Ref>> items) : m_items(std::move(items))
{
}

int CCdoBodyParts::Count() const
{
    // Clamps to INT_MAX instead of wrapping for an oversized list.
    return m_items.size() > static_cast<size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(m_items.size());
}

CCdoBodyPart CCdoBodyParts::Item(int index) const
{
    if (index < 1 || static_cast<size_t>(index) > m_items.size())
        throw CCdoError("attachment index out of range");
    return CCdoBodyPart(m_items[static_cast<size_t>(index) - 1]);
}

void CCdoBodyParts::DeleteAll() { m_items.clear(); }

}  // namespace vt
