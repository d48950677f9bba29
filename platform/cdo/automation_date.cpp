/*
 * Converts between calendar times and automation dates (days counted from 1899-12-30, with the
 * time of day as the fraction) and formats them as text. DaysFromCivil and CivilFromDays do the
 * day arithmetic against 1970-01-01, and kEpochDays moves that count onto the automation epoch.
 */
#include "cdo/automation_date.h"

#include <cmath>
#include <cwchar>

namespace vt {

namespace {
constexpr long long kEpochDays = 25569;           // 1899-12-30 to 1970-01-01
constexpr double kMinDate = -657434.0;            // 0100-01-01 00:00:00
constexpr double kMaxDate = 2958466.0;            // 10000-01-01 00:00:00 (exclusive)
}  // namespace

// Counts years from March so that a leap day falls at the end of its year; 146097 is the number of
// days in a 400-year cycle. Check: 1970-01-01 gives y=1969, era=4, doe=135080, and
// 4*146097+135080-719468=0.
long long DaysFromCivil(int year, int month, int day)
{
    long long y = year - (month <= 2 ? 1 : 0);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long mp = (month + 9) % 12;
    long long doy = (153 * mp + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long days, int& year, int& month, int& day)
{
    days += 719468;
    // Subtracting 146096 makes the division round down for negative counts, so days before the
    // cycle's start land in the earlier era.
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long doe = days - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

double ToAutomationDate(const CivilTime& time)
{
    double day = static_cast<double>(DaysFromCivil(time.year, time.month, time.day) + kEpochDays);
    double fraction = (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
    // Negative dates keep the time as a positive fraction: 29 December 1899 06:00 gives day -1 and
    // fraction 0.25, so -1.25.
    return day >= 0 ? day + fraction : day - fraction;
}

std::optional<CivilTime> FromAutomationDate(double date)
{
    if (!std::isfinite(date) || date < kMinDate || date >= kMaxDate)
        return std::nullopt;
    double whole = std::trunc(date);
    long long days = static_cast<long long>(whole);
    // Rounding can reach a whole day: 0.9999999 rounds to 86400 seconds, which the next lines
    // carry into the following day.
    long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }
    CivilTime t;
    CivilFromDays(days - kEpochDays, t.year, t.month, t.day);
    if (t.year < 100 || t.year > 9999)
        return std::nullopt;
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    long long dfc = DaysFromCivil(t.year, t.month, t.day);
    // The +11 keeps the remainder non-negative for days before 1970 and counts Sunday as 0: day 0
    // gives 4, day -1 gives (-1+11)%7=3.
    t.weekday = static_cast<int>(((dfc % 7) + 11) % 7);   // 1970-01-01 was a Thursday
    return t;
}

std::wstring FormatAutomationDate(double date)
{
    std::optional<CivilTime> t = FromAutomationDate(date);
    if (!t)
        return L"Invalid DateTime";
    wchar_t text[64];
    std::swprintf(text, 64, L"%02d/%02d/%04d %02d:%02d:%02d", t->month, t->day, t->year, t->hour, t->minute,
                  t->second);
    return text;
}

}  // namespace vt
