// Automation dates (days since 30 December 1899, fraction = time of day) and their text forms.
#pragma once

#include "cdo/local_time.h"

#include <optional>
#include <string>

namespace vt {

/// The automation date of a calendar time (the weekday and offset are not used). Dates before 30 December 1899
/// are negative with the time of day as a positive fraction, as automation dates are.
double ToAutomationDate(const CivilTime& time);

/// The calendar time of an automation date, rounded to whole seconds; empty when the value is not a number or
/// lies outside 1 January 100 to 31 December 9999.
std::optional<CivilTime> FromAutomationDate(double date);

/// "%m/%d/%Y %H:%M:%S" (e.g. 03/14/2021 09:05:07), or "Invalid DateTime" when FromAutomationDate fails.
std::wstring FormatAutomationDate(double date);

/// Days from 1970-01-01 to a proleptic Gregorian date, and back.
long long DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);

}  // namespace vt
