#include "rdo/rdo_attachment.h"

#include "os/binary_file.h"
#include "os/text_convert.h"
#include "rdo/mapi_tags.h"
#include "rdo/rdo_state.h"
#include "rdo/safe_file_name.h"

#include <filesystem>
#include <system_error>

namespace vt::rdo {

using detail::Retry;

namespace {

std::u16string StringProp(const pst::PropertyBag& props, std::uint16_t id)
{
    if (const pst::Property* p = props.Find(id))
        if (const auto* s = std::get_if<std::u16string>(&p->value))
            return *s;
    return {};
}

detail::Core* CoreOf(const std::shared_ptr<detail::ItemState>& item)
{
    return item && item->store ? item->store->core.get() : nullptr;
}

}  // namespace

AttachmentObject::AttachmentObject(std::shared_ptr<detail::ItemState> item, std::size_t index)
    : m_item(std::move(item)), m_index(index)
{
}

std::wstring AttachmentObject::GetAttachmentFileName() const
{
    if (!m_item || m_index >= m_item->data.attachments.size())
        return {};
    const pst::PropertyBag& props = m_item->data.attachments[m_index].props;
    for (std::uint16_t id : {tag::kAttachLongFilename, tag::kAttachFilename, tag::kDisplayName}) {
        const std::wstring leaf = SafeLeafName(FromUtf16(StringProp(props, id)));
        if (!leaf.empty())
            return leaf;
    }
    return L"attachment" + std::to_wstring(m_index + 1);
}

bool AttachmentObject::IsEmbeddedMessage() const
{
    return m_item && m_index < m_item->data.attachments.size() && m_item->data.attachments[m_index].embedded;
}

int AttachmentObject::WriteToFile(const std::wstring& path) const
{
    if (!m_item || m_index >= m_item->data.attachments.size())
        return 0;
    detail::Core* core = CoreOf(m_item);
    if (!IsWritableTargetPath(path)) {
        if (core)
            core->SetLastError("WriteToFile: refused path");
        return 0;
    }
    const pst::AttachmentData& att = m_item->data.attachments[m_index];
    if (att.embedded) {
        if (core)
            core->SetLastError("WriteToFile: an attached mail is not written as a file");
        return 0;
    }
    return Retry(core, "WriteToFile", [&] {
        std::error_code ec;
        // Never write through a link someone placed at the target.
        if (std::filesystem::is_symlink(ToFsPath(path), ec)) {
            if (core)
                core->SetLastError("WriteToFile: the target is a link");
            return false;
        }
        CBinaryFile out;
        if (!out.CreateWrite(path) || (!att.data.empty() && !out.Write(att.data.data(), att.data.size()))) {
            if (core)
                core->SetLastError("WriteToFile: cannot write the file");
            return false;
        }
        return out.Flush();
    }) ? 1 : 0;
}

int AttachmentObject::WriteToFile(const std::wstring& folder, const std::wstring& fileName) const
{
    const std::wstring path = ConfinedPath(folder, fileName);
    if (path.empty()) {
        if (detail::Core* core = CoreOf(m_item))
            core->SetLastError("WriteToFile: refused file name");
        return 0;
    }
    return WriteToFile(path);
}

int AttachmentCollection::GetEntryCount() const
{
    return m_item ? static_cast<int>(m_item->data.attachments.size()) : 0;
}

AttachmentObject AttachmentCollection::GetEntry(int index) const
{
    if (!m_item || index < 1 || static_cast<std::size_t>(index) > m_item->data.attachments.size())
        return {};
    return AttachmentObject(m_item, static_cast<std::size_t>(index) - 1);
}

}  // namespace vt::rdo
