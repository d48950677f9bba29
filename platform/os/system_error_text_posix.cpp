// POSIX implementation: the reason is errno, in the C library's words.
#include "os/system_error_text.h"

#include "os/text_convert.h"

#include <cerrno>
#include <system_error>

namespace vt {

std::wstring LastSystemErrorText()
{
    const int code = errno;
    if (code == 0)
        return L"The system gave no reason for the failure.";
    return FromUtf8(std::generic_category().message(code));
}

void ClearLastSystemError()
{
    errno = 0;
}

}  // namespace vt
