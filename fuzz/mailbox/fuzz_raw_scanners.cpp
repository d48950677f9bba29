// Fuzz target: the raw header scanners and the ".imm" attachment markers over one mail in memory.
#include "mailbox/mbox_file.h"
#include "mailbox/raw_scanners.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring from = vt::CMboxFile::GetRawFrom(data, size);
    const std::wstring to = vt::CMboxFile::GetRawTo(data, size);
    const std::wstring subject = vt::CMboxFile::GetRawSubject(data, size);
    // A value is a run of the input's bytes without a line feed.
    for (const std::wstring* value : {&from, &to, &subject})
        if (value->size() > size || value->find(L'\n') != std::wstring::npos)
            std::abort();
    vt::CMboxFile file;
    const int found = file.CollectImmAttachments(data, size);
    if ((found == 0) != file.m_attachmentEntries.empty())
        std::abort();
    if (file.m_attachmentEntries.size() > vt::kMaxAttachmentEntriesPerMail)
        std::abort();
    for (const auto& entry : file.m_attachmentEntries)
        if (entry.size() > vt::kMaxAttachmentEntryLength || entry.find_first_of(L"\r\n") != std::wstring::npos)
            std::abort();
    return 0;
}
