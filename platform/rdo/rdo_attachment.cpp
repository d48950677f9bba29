/*
 * Presents one attachment of a loaded item as a shared item state plus an index. It derives a file
 * name from the attachment's properties, tells whether the attachment is an embedded mail, and
 * writes it out: an embedded mail as an MSG file, other content piece by piece, always under a
 * name not already taken. Each operation checks the index against the item's attachment list
 * again, and failures are recorded as the store's last error when the item has a store. The
 * collection hands out these objects by a one-based index.
 */
#include "rdo/rdo_attachment.h"

#include "os/export_file.h"
#include "msg/msg_writer.h"
#include "os/text_convert.h"
#include "rdo/mapi_tags.h"
#include "rdo/rdo_state.h"
#include "rdo/safe_file_name.h"

#include <cwctype>

namespace vt::rdo {

using detail::Retry;

namespace {

// Gives an empty string both for a missing property and for one holding another type, so callers
// treat the two alike.
std::u16string StringProp(const pst::PropertyBag& props, std::uint16_t id)
{
    if (const pst::Property* p = props.Find(id))
        if (const auto* s = std::get_if<std::u16string>(&p->value))
            return *s;
    return {};
}

// Null when there is no item or no store; every error path checks for this before recording a
// message.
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
    // A default object or an out-of-range index gives an empty name rather than an error.
    if (!m_item || m_index >= m_item->data.attachments.size())
        return {};
    const pst::AttachmentData& att = m_item->data.attachments[m_index];
    const pst::PropertyBag& props = att.props;
    std::wstring leaf;
    // Long file name, then short file name, then display name are tried in that order.
    for (std::uint16_t id : {tag::kAttachLongFilename, tag::kAttachFilename, tag::kDisplayName}) {
        const std::u16string raw = StringProp(props, id);
        if (raw.empty())
            continue;
        // The first name the mail gave decides: a short or display name made from an unusable long name
        // ("ATTACH" for "..") would give every such attachment the same file.
        leaf = SafeLeafName(FromUtf16(raw));
        break;
    }
    // Falls back to a one-based numbered name, such as "attachment3" for index 2.
    if (leaf.empty())
        leaf = L"attachment" + std::to_wstring(m_index + 1);
    // Example: an embedded mail named "Note.EML" becomes "Note.msg", while "Mail.msg" stays as it
    // is; the suffix test uses a lowercased copy, so the name keeps its own case.
    if (att.embedded) {
        std::wstring lower = leaf;
        for (wchar_t& c : lower)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (lower.ends_with(L".eml"))
            leaf.resize(leaf.size() - 4);
        if (!lower.ends_with(L".msg"))
            leaf = SafeLeafName(leaf + L".msg");
    }
    return leaf;
}

bool AttachmentObject::IsEmbeddedMessage() const
{
    return m_item && m_index < m_item->data.attachments.size() && m_item->data.attachments[m_index].embedded;
}

int AttachmentObject::WriteToFile(const std::wstring& path, std::wstring* written) const
{
    if (!m_item || m_index >= m_item->data.attachments.size())
        return 0;
    detail::Core* core = CoreOf(m_item);
    auto refuse = [&](const char* why) {
        if (core)
            core->SetLastError(std::string("WriteToFile: ") + why);
        return 0;
    };
    // Splits at the last slash or backslash; the folder keeps its separator so a leaf can be
    // appended to it directly.
    std::size_t cut = path.size();
    while (cut > 0 && path[cut - 1] != L'/' && path[cut - 1] != L'\\')
        --cut;
    const std::wstring folder = path.substr(0, cut);
    const std::wstring leaf = SafeLeafName(std::wstring_view(path).substr(cut));
    // The check is made on a name inside the folder, so it covers creating a file there; an empty
    // leaf or an empty folder part is refused before anything is opened.
    if (leaf.empty() || folder.empty() || !IsWritableTargetPath(folder + L"x"))
        return refuse("refused path");
    const pst::AttachmentData& att = m_item->data.attachments[m_index];
    return Retry(core, "WriteToFile", [&] {
        ExportFile out;
        std::string error;
        std::wstring target;
        // Exclusive creation: a name that is taken (a file, a folder, a link) is never opened; the next
        // numbered name is tried instead.
        for (unsigned n = 0; n < 10000; ++n) {
            // The second attempt is NumberedName(leaf, 2), so numbering starts at 2; after 10000
            // taken names the loop gives up.
            target = folder + (n == 0 ? leaf : NumberedName(leaf, n + 1));
            if (out.Open(target, ExportFile::Mode::CreateNew, error))
                break;
            // Any failure other than a taken name ends the attempt with the error from Open.
            if (!out.AlreadyExists()) {
                if (core)
                    core->SetLastError("WriteToFile: " + error);
                return false;
            }
        }
        if (!out.IsOpen()) {
            if (core)
                core->SetLastError("WriteToFile: no free file name");
            return false;
        }
        // An embedded mail is written as MSG; other content is passed piece by piece to Write, and
        // a write failure with no message of its own takes the writer's error text.
        const bool ok = att.embedded ? msg::WriteMsg(*att.embedded, out, error)
                                     : att.ReadData([&](std::string_view piece) { return out.Write(piece); });
        if (!ok && error.empty() && !out.WriteError().empty())
            error = "cannot write the file: " + out.WriteError();
        // Commit is reached only after a successful write, and its failure is reported the same
        // way as a write failure.
        if (!ok || !out.Commit(error)) {
            if (core)
                core->SetLastError("WriteToFile: " + (error.empty() ? std::string("cannot write the file") : error));
            return false;
        }
        // written receives the name actually used, which may carry a number.
        if (written)
            *written = target;
        return true;
    }) ? 1 : 0;
}

int AttachmentObject::WriteToFile(const std::wstring& folder, const std::wstring& fileName) const
{
    // An empty combined path counts as refused; otherwise the path form checks the leaf again and
    // picks a free name.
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
    // One-based: index 1 is the first attachment, while 0, negative indexes and indexes past the
    // end give a default-constructed object.
    if (!m_item || index < 1 || static_cast<std::size_t>(index) > m_item->data.attachments.size())
        return {};
    return AttachmentObject(m_item, static_cast<std::size_t>(index) - 1);
}

}  // namespace vt::rdo
