#include "applescript/dates.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <ctime>

namespace vantrel::applescript {
namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

std::tm LocalTime(const Date& date) {
  const auto seconds = static_cast<std::time_t>(std::floor(date.seconds));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

std::string DateString(const std::tm& parts) {
  return std::string(kWeekdays[parts.tm_wday]) + ", " + kMonths[parts.tm_mon] + " " + std::to_string(parts.tm_mday) +
         ", " + std::to_string(parts.tm_year + 1900);
}

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string TimeString(const std::tm& parts) {
  const int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
  return std::to_string(hour) + ":" + TwoDigits(parts.tm_min) + ":" + TwoDigits(parts.tm_sec) +
         (parts.tm_hour < 12 ? " AM" : " PM");
}

}  // namespace

Date CurrentDate() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // AppleScript's dates hold whole seconds.
  return Date{static_cast<double>(now.tv_sec)};
}

std::string DateText(const Date& date) {
  const std::tm parts = LocalTime(date);
  return DateString(parts) + " at " + TimeString(parts);
}

std::optional<Value> DatePart(const Date& date, std::string_view name) {
  const std::tm parts = LocalTime(date);
  if (name == "year") return Value(Integer{parts.tm_year + 1900});
  if (name == "month") return Value(Constant{kMonths[parts.tm_mon], parts.tm_mon + 1, "month"});
  if (name == "day") return Value(Integer{parts.tm_mday});
  if (name == "weekday") return Value(Constant{kWeekdays[parts.tm_wday], parts.tm_wday + 1, "weekday"});
  if (name == "hours") return Value(Integer{parts.tm_hour});
  if (name == "minutes") return Value(Integer{parts.tm_min});
  if (name == "seconds") return Value(Integer{parts.tm_sec});
  if (name == "time") return Value(Integer{parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec});
  if (name == "date string") return MakeText(DateString(parts));
  if (name == "time string") return MakeText(TimeString(parts));
  if (name == "short date string") {
    return MakeText(std::to_string(parts.tm_mon + 1) + "/" + std::to_string(parts.tm_mday) + "/" +
                    TwoDigits(parts.tm_year % 100));
  }
  return std::nullopt;
}

std::optional<Result<Date>> DateWithPart(const Date& date, std::string_view name, const Value& value) {
  static constexpr std::string_view kWritable[] = {"year", "month", "day", "hours", "minutes", "seconds", "time"};
  if (std::find(std::begin(kWritable), std::end(kWritable), name) == std::end(kWritable)) return std::nullopt;
  Result<Integer> number = CoerceToInteger(value);
  if (!number.ok()) return Result<Date>(CantMakeError(value, "integer"));
  // Far beyond any calendar: mktime's fields are ints.
  if (std::llabs(number.value()) > 1'000'000'000) return Result<Date>(CantMakeError(value, "integer"));
  const int n = static_cast<int>(number.value());
  std::tm parts = LocalTime(date);
  if (name == "year") parts.tm_year = n - 1900;
  if (name == "month") parts.tm_mon = n - 1;
  if (name == "day") parts.tm_mday = n;
  if (name == "hours") parts.tm_hour = n;
  if (name == "minutes") parts.tm_min = n;
  if (name == "seconds") parts.tm_sec = n;
  if (name == "time") {
    parts.tm_hour = 0;
    parts.tm_min = 0;
    parts.tm_sec = n;
  }
  // The clock time asked for, whether or not summer time holds on the new day.
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return Result<Date>(CantMakeError(value, "integer"));
  return Result<Date>(Date{static_cast<double>(seconds)});
}

std::optional<Constant> DateConstant(std::string_view word) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (FoldCase(kMonths[i]) == word) return Constant{kMonths[i], static_cast<Integer>(i + 1), "month"};
  }
  for (std::size_t i = 0; i < kWeekdays.size(); ++i) {
    if (FoldCase(kWeekdays[i]) == word) return Constant{kWeekdays[i], static_cast<Integer>(i + 1), "weekday"};
  }
  return std::nullopt;
}

}  // namespace vantrel::applescript
