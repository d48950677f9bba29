// Local time on Windows: localtime_s, mktime and the difference to the UTC reading.
#include "cdo/local_time.h"

#include <ctime>

namespace vt {

namespace {
// Copies the fields of a tm, turning its years since 1900 and 0-based month into a calendar year
// and a 1-12 month; the UTC offset is passed in because it is computed separately here.
CivilTime FromTm(const std::tm& t, long offset)
{
    CivilTime c;
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.weekday = t.tm_wday;
    c.utcOffset = offset;
    return c;
}

// Gets the offset by reading the local calendar fields back as if they were UTC with _mkgmtime and
// taking the difference to the real instant: local 10:00 at the instant of 09:00 UTC gives 3600.
// Returns 0 when gmtime_s cannot convert t.
long OffsetOf(std::time_t t, const std::tm& local)
{
    std::tm utc{};
    if (gmtime_s(&utc, &t) != 0)
        return 0;
    std::tm asLocal = local;
    std::time_t localAsUtc = _mkgmtime(&asLocal);
    return static_cast<long>(localAsUtc - t);
}
}  // namespace

std::optional<CivilTime> UnixToLocal(std::int64_t unixSeconds)
{
    // Re-reads TZ so that a changed time-zone setting applies to this call.
    _tzset();
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm out{};
    if (localtime_s(&out, &t) != 0)
        return std::nullopt;
    return FromTm(out, OffsetOf(t, out));
}

std::optional<CivilTime> NormaliseLocal(const CivilTime& local, std::int64_t* unixSeconds)
{
    std::tm in{};
    in.tm_year = local.year - 1900;
    in.tm_mon = local.month - 1;
    in.tm_mday = local.day;
    in.tm_hour = local.hour;
    in.tm_min = local.minute;
    in.tm_sec = local.second;
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies.
    in.tm_isdst = -1;
    std::tm copy = in;
    std::time_t t = std::mktime(&copy);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    // mktime moves out-of-range fields into range, so 31 April comes back as 1 May; a changed date
    // means the input was no valid date.
    if (copy.tm_year != in.tm_year || copy.tm_mon != in.tm_mon || copy.tm_mday != in.tm_mday)
        return std::nullopt;
    if (unixSeconds)
        *unixSeconds = static_cast<std::int64_t>(t);
    return FromTm(copy, OffsetOf(t, copy));
}

}  // namespace vt
