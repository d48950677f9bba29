/*
 * Fills one grid row from a mail file: Subject, To and From are copied when non-empty. Then the
 * attachment flag is set, from the markers for ".imm" mailboxes or the part count otherwise, and
 * finally the date. Errors stop the reading but never the row, so fields read earlier survive. A
 * separate helper cuts a path down to its file name.
 */
#include "mailbox/mail_header.h"

#include "cdo/ado_stream.h"
#include "cdo/automation_date.h"
#include "cdo/cdo_error.h"
#include "cdo/cdo_message.h"
#include "mailbox/mbox_file.h"
#include "os/text_convert.h"

#include <new>
#include <optional>

namespace vt {

MailHeaderInfo ReadMailHeader(const std::wstring& path, bool isImm, const CMboxFile* mailbox)
{
    // A null mailbox counts as no markers found.
    return ReadMailHeader(path, isImm, mailbox && !mailbox->m_attachmentEntries.empty());
}

MailHeaderInfo ReadMailHeader(const std::wstring& path, bool isImm, bool immMarkersFound)
{
    MailHeaderInfo info;
    try {
        CCdoMessage message;
        CAdoStream stream;
        if (!stream.Open())
            return info;
        stream.LoadFromFile(path);
        message.OpenObject(stream, L"_Stream");

        std::wstring text = message.Subject();
        if (!text.empty())
            info.strSubject = std::move(text);
        text = message.To();
        if (!text.empty())
            info.strTo = std::move(text);
        text = message.From();
        if (!text.empty())
            info.strFrom = std::move(text);

        CCdoBodyParts attachments = message.Attachments();
        int count = attachments.Count();
        // The count is taken before DeleteAll empties the collection.
        attachments.DeleteAll();
        // For ".imm" mails the parts are not counted; only the markers decide.
        if (isImm) {
            if (immMarkersFound)
                info.bHasAttachments = true;
        } else if (count > 0) {
            info.bHasAttachments = true;
        }

        std::optional<double> date = message.ReceivedTime();
        // A received time of 0.0 counts as missing.
        if (!date || *date == 0.0)
            date = message.SentOn();
        if (date)
            info.strDate = FormatAutomationDate(*date);
        stream.Close();
    } catch (const CCdoError&) {
        // keep what was read
    } catch (const std::bad_alloc&) {
        // the same: a mail too big to read still gets its row
    }
    // After a CDO error or a failed allocation, only what was filled before it is returned.
    return info;
}

std::wstring GetFileNameFromPath(const std::wstring& path)
{
    // Only kPathSeparator splits the path, so "dir/" on a platform using '/' gives an empty name.
    std::wstring::size_type pos = path.rfind(kPathSeparator);
    if (pos == std::wstring::npos)
        return {};
    return path.substr(pos + 1);
}

}  // namespace vt
