// The grid columns of one mail: To, From, Subject, the date text and whether it has attachments.
#pragma once

#include <string>

namespace vt {

struct MailHeaderInfo {
    std::wstring strTo;
    std::wstring strFrom;
    std::wstring strSubject;
    std::wstring strDate;  ///< "%m/%d/%Y %H:%M:%S"
    int bHasAttachments = 0;
};

}  // namespace vt
