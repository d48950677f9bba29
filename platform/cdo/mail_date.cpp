/*
 * Reads the date-time text of mail header fields as a UTC instant in seconds since 1970. The text
 * is first split into at most 32 words at blanks and commas, with parenthesised comments skipped.
 * Each word is then sorted by its shape: a time (possibly with a zone joined to it), a numeric
 * zone, a day or year number, a month name, or a zone name; other words such as weekdays are
 * ignored. The date is then checked against the length of its month, turned into days with
 * DaysFromCivil, and the zone offset is subtracted.
 */
#include "cdo/mail_date.h"

#include "cdo/automation_date.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace vt {

namespace {

// Compares only the first three letters, ignoring case, so "March" and "mar" both give 3; words
// shorter than three letters and non-months give 0.
int MonthOf(std::string_view word)
{
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            if (std::tolower(static_cast<unsigned char>(word[k])) != kMonths[m][k])
                same = false;
        if (same)
            return m + 1;
    }
    return 0;
}

/// Offset in minutes of a named zone; false when the word is no zone name.
bool NamedZone(std::string_view word, int& minutes)
{
    // An upper-case copy, so that "gmt" and "Gmt" match the table as well.
    std::string w;
    for (char c : word)
        w.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    struct Zone {
        const char* name;
        int minutes;
    };
    static constexpr Zone kZones[] = {{"UT", 0},         {"UTC", 0},        {"GMT", 0},        {"Z", 0},
                                      {"EST", -5 * 60},  {"EDT", -4 * 60},  {"CST", -6 * 60},  {"CDT", -5 * 60},
                                      {"MST", -7 * 60},  {"MDT", -6 * 60},  {"PST", -8 * 60},  {"PDT", -7 * 60}};
    for (const Zone& z : kZones)
        if (w == z.name) {
            minutes = z.minutes;
            return true;
        }
    return false;
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Capped at 1000000 so that a long run of digits cannot overflow an int; callers pass only digit
// strings.
int ToInt(std::string_view s)
{
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > 1000000)
            return 1000000;
    }
    return v;
}

// Accepts "H:M" or "H:M:S" with one or two digits in each part, so "9:07" gives 9, 7 and 0; the
// outputs may already be written when false is returned.
bool ParseTime(std::string_view s, int& h, int& m, int& sec)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t colon = s.find(':', start);
        parts.push_back(s.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (std::string_view p : parts)
        if (!AllDigits(p) || p.size() > 2)
            return false;
    h = ToInt(parts[0]);
    m = ToInt(parts[1]);
    sec = parts.size() == 3 ? ToInt(parts[2]) : 0;
    if (sec == 60)
        sec = 59;   // a leap second
    return h < 24 && m < 60 && sec < 60;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule: 2000 is a leap year, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> ParseMailDate(std::string_view text)
{
    // Split into words at blanks and commas, dropping comments "( ... )".
    std::vector<std::string_view> words;
    int depth = 0;
    size_t i = 0;
    const size_t limit = std::min<size_t>(text.size(), 4096);   // a date is short; the rest is noise
    // Once 32 words are collected, the rest of the text is not read.
    while (i < limit && words.size() < 32) {
        char c = text[i];
        if (c == '(') {
            ++depth;
            ++i;
            continue;
        }
        if (c == ')') {
            if (depth > 0)
                --depth;
            ++i;
            continue;
        }
        // Inside a comment everything is skipped; nested parentheses are tracked by depth, and a
        // ')' without a matching '(' is ignored.
        if (depth > 0 || c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        size_t start = i;
        // A word also ends at '(', so that a comment written right after a word is recognised as
        // one.
        while (i < limit && text[i] != ' ' && text[i] != '\t' && text[i] != ',' && text[i] != '(' && text[i] != '\r'
               && text[i] != '\n')
            ++i;
        words.push_back(text.substr(start, i - start));
    }

    int day = -1, month = 0, year = -1, hour = -1, minute = 0, second = 0;
    int zoneMinutes = 0;
    bool zoneSeen = false;
    for (std::string_view w : words) {
        // Only the first word containing a colon is read as the time; once hour is set, later such
        // words go to the other rules.
        if (hour < 0 && w.find(':') != std::string_view::npos) {
            // A zone may follow the time without a blank ("10:15+0100").
            const std::size_t sign = w.find_first_of("+-");
            // When there is no sign, substr(0, npos) passes the whole word.
            if (!ParseTime(w.substr(0, sign), hour, minute, second))
                return std::nullopt;
            if (sign == std::string_view::npos)
                continue;
            w = w.substr(sign);
            // A zone joined to the time must be a sign and four digits, as in "+0100"; anything
            // else rejects the whole date.
            if (w.size() != 5 || !AllDigits(w.substr(1)))
                return std::nullopt;
        }
        // A numeric zone counts only after the time, and only once: "+0130" gives value 130, hence
        // 1 * 60 + 30 = 90 minutes.
        if ((w[0] == '+' || w[0] == '-') && w.size() == 5 && AllDigits(w.substr(1)) && hour >= 0 && !zoneSeen) {
            int value = ToInt(w.substr(1));
            int minutes = value / 100 * 60 + value % 100;
            zoneMinutes = w[0] == '-' ? -minutes : minutes;
            zoneSeen = true;
            continue;
        }
        if (AllDigits(w)) {
            int v = ToInt(w);
            // A short number from 1 to 31 is the day unless both month and year are already known,
            // so in "Tue Mar 5 09:07:03 2013" the 5 is the day even though it follows the month.
            if (day < 0 && w.size() <= 2 && v >= 1 && v <= 31 && (month == 0 || year < 0)) {
                day = v;
            } else if (year < 0 && w.size() <= 4) {
                // Two-digit years below 50 fall in the 2000s ("13" gives 2013, "99" gives 1999),
                // three-digit years are added to 1900 ("113" gives 2013), and four digits stand as
                // written.
                year = w.size() <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : (w.size() == 3 ? 1900 + v : v);
            } else {
                // A further number, once day and year are both taken, rejects the whole date.
                return std::nullopt;
            }
            continue;
        }
        if (month == 0 && MonthOf(w)) {
            month = MonthOf(w);
            continue;
        }
        // A zone name counts only after the time and when no zone was seen yet; NamedZone writes
        // zoneMinutes only on a match.
        if (hour >= 0 && !zoneSeen && NamedZone(w, zoneMinutes)) {
            zoneSeen = true;
            continue;
        }
        // a weekday or another word: ignored
    }
    // Rejects a missing day, month or year, and dates such as 31 February or 29 February 2013.
    if (day < 1 || month < 1 || year < 1 || year > 9999 || day > DaysInMonth(year, month))
        return std::nullopt;
    // A date without a time means midnight.
    if (hour < 0)
        hour = 0;
    long long days = DaysFromCivil(year, month, day);
    // Subtracting the zone gives UTC: 09:07:03 at +0100 becomes 08:07:03 UTC.
    return days * 86400 + hour * 3600 + minute * 60 + second - static_cast<long long>(zoneMinutes) * 60;
}

}  // namespace vt
