// Local time on POSIX systems: localtime_r, mktime and the tm_gmtoff field.
#include "cdo/local_time.h"

#include <ctime>

namespace vt {

namespace {
CivilTime FromTm(const std::tm& t)
{
    CivilTime c;
    c.year = t.tm_year + 1900;
    c.month = t.tm_mon + 1;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.weekday = t.tm_wday;
    c.utcOffset = t.tm_gmtoff;
    return c;
}
}  // namespace

std::optional<CivilTime> UnixToLocal(std::int64_t unixSeconds)
{
    tzset();
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm out{};
    if (!localtime_r(&t, &out))
        return std::nullopt;
    return FromTm(out);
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
    in.tm_isdst = -1;
    std::tm copy = in;
    std::time_t t = std::mktime(&copy);
    if (t == static_cast<std::time_t>(-1)) {
        // -1 is also 1969-12-31 23:59:59 UTC; tell it apart by the fields mktime filled in.
        std::tm check{};
        if (!localtime_r(&t, &check) || check.tm_year != in.tm_year || check.tm_mon != in.tm_mon
            || check.tm_mday != in.tm_mday || check.tm_hour != in.tm_hour || check.tm_min != in.tm_min
            || check.tm_sec != in.tm_sec)
            return std::nullopt;
        copy = check;
    }
    if (copy.tm_year != in.tm_year || copy.tm_mon != in.tm_mon || copy.tm_mday != in.tm_mday)
        return std::nullopt;   // the fields did not form a valid date (mktime normalised them)
    if (unixSeconds)
        *unixSeconds = static_cast<std::int64_t>(t);
    return FromTm(copy);
}

}  // namespace vt
