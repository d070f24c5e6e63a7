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

// The month and weekday constants: "january" (folded) gives
// Constant{"January", 1}; weekdays count from Sunday as 1. nullopt for any
// other word.
std::optional<Constant> DateConstant(std::string_view word);

}  // namespace vantrel::applescript
