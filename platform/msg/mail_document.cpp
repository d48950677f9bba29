/*
 * Formats a mail's sent time for the header lines of its documents.
 */
#include "msg/mail_document.h"

#include <cstdio>
#include <ctime>

namespace vt::msg {

std::string FormatSentTime(std::int64_t fileTime)
{
    if (fileTime <= 0)
        return {};
    // FILETIME counts 100-ns ticks: dividing by 10^7 gives seconds, and subtracting the offset
    // between the FILETIME and Unix epochs gives a time_t.
    const std::time_t t = static_cast<std::time_t>(fileTime / 10000000LL - 11644473600LL);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    // Hour 0 shows as 12 AM and hour 15 as 3 PM.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[96];
    // The modulo keeps both table indexes in range.
    std::snprintf(buf, sizeof buf, "%s, %s %d, %d %d:%02d %s", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

}  // namespace vt::msg
