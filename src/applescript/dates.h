// Dates: the current date, a date's parts and the texts AppleScript writes
// for it, in the local time zone and the US English forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "applescript/value.h"

namespace vantrel::applescript {

Date CurrentDate();

// "Wednesday, December 16, 2026 at 7:01:15 AM": what `as text` gives.
std::string DateText(const Date& date);

// year, month (a month constant), day, weekday (a weekday constant), hours,
// minutes, seconds, time (seconds since midnight), date string, time string,
// short date string; nullopt for any other name.
std::optional<Value> DatePart(const Date& date, std::string_view name);

// set time of d to 0, set month of d to March: the date with that part
// (year, month, day, hours, minutes, seconds or time) changed and the others
// kept; a day past the month's end runs on into the next, as on the Mac.
// nullopt for a part that cannot be set; -1700 for a value that is no number.
std::optional<Result<Date>> DateWithPart(const Date& date, std::string_view name, const Value& value);

// The month and weekday constants: "january" (folded) gives
// Constant{"January", 1}; weekdays count from Sunday as 1. nullopt for any
// other word.
std::optional<Constant> DateConstant(std::string_view word);

}  // namespace vantrel::applescript
