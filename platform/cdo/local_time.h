// Conversions between UTC instants and the local calendar time of the process's time zone.
#pragma once

#include <cstdint>
#include <optional>

namespace vt {

/// A calendar time: year (e.g. 2021), month 1-12, day 1-31, hour 0-23, minute, second; weekday 0 (Sunday) to 6.
struct CivilTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;
    /// Offset of this local time from UTC in seconds (east positive), daylight saving included.
    long utcOffset = 0;
};

/// The local time of a UTC instant (seconds since 1970-01-01 UTC), read from the current time-zone setting
/// (TZ is read afresh on every call). Empty when the system cannot represent it. Any thread.
std::optional<CivilTime> UnixToLocal(std::int64_t unixSeconds);

/// The instant of a local calendar time (daylight saving chosen by the system), with its weekday and offset
/// filled in. Empty when the fields do not form a valid date or the system cannot represent it. Any thread.
std::optional<CivilTime> NormaliseLocal(const CivilTime& local, std::int64_t* unixSeconds = nullptr);

}  // namespace vt
