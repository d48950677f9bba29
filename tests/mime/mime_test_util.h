// Helpers of the MIME tests: mail files in a temporary folder, a time-zone switch, opening a mail.
#pragma once

#include "cdo/ado_stream.h"
#include "cdo/cdo_message.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace vt::test {

/// Sets TZ (a POSIX rule such as "XST-1") for one test and puts the old value back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

/// A message opened from `bytes` held in memory.
inline std::unique_ptr<CCdoMessage> OpenMail(const std::string& bytes)
{
    CAdoStream stream;
    stream.Open();
    stream.Write(bytes.data(), bytes.size());
    auto message = std::make_unique<CCdoMessage>();
    message->OpenObject(stream, L"_Stream");
    return message;
}

inline std::wstring Wide(const std::filesystem::path& path) { return FromFsPath(path); }

}  // namespace vt::test
