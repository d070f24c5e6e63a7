#include "applescript/standard_additions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

#include <unistd.h>

#include "applescript/dates.h"
#include "applescript/icu_library.h"
#include "base/strings.h"
#include "platform/clipboard.h"

namespace vantrel::applescript {
namespace {

// How often a delay asks whether to stop.
constexpr std::chrono::steady_clock::duration kDelaySlice = std::chrono::milliseconds(50);

double AsDouble(const Value& number) {
  return number.integer() ? static_cast<double>(*number.integer()) : *number.real();
}

// round x rounding …: to nearest takes halves to the even neighbour, as
// taught in school away from zero.
Result<Value> Round(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const Value number, CoerceToNumber(*arguments.Find("")));
  ASSIGN_OR_RETURN(const std::string mode, arguments.TextOr("rounding", "to nearest"));
  const double x = AsDouble(number);
  double rounded;
  if (mode == "up") {
    rounded = std::ceil(x);
  } else if (mode == "down") {
    rounded = std::floor(x);
  } else if (mode == "toward zero") {
    rounded = std::trunc(x);
  } else if (mode == "as taught in school") {
    rounded = std::round(x);
  } else if (mode == "to nearest") {
    rounded = std::nearbyint(x);
  } else {
    return MakeError(kErrorCantMakeType, "Can’t make " + mode + " into a rounding direction.");
  }
  if (std::fabs(rounded) > static_cast<double>(kMaxInteger)) return Value(rounded);
  return Value(static_cast<Integer>(rounded));
}

// The Mac's ASCII character codes past 127 are Mac OS Roman's.
struct ConverterCloser {
  void operator()(UConverter* converter) const { Icu().ucnv_close(converter); }
};
UConverter* MacRoman() {
  thread_local std::unique_ptr<UConverter, ConverterCloser> converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UConverter, ConverterCloser>(Icu().ucnv_open("macintosh", &status));
  }();
  return converter.get();
}

Result<Value> AsciiCharacter(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const Integer code, CoerceToInteger(*arguments.Find("")));
  if (code < 0 || code > 255) return MakeError(-1703, "Can’t make " + std::to_string(code) + " into type character.");
  const char byte = static_cast<char>(code);
  UErrorCode status = U_ZERO_ERROR;
  UChar unit[4];
  const int32_t length = Icu().ucnv_toUChars(MacRoman(), unit, 4, &byte, 1, &status);
  if (U_FAILURE(status) || length < 1) return MakeError(kErrorCantMakeType, "Can’t make character.");
  UChar32 c;
  int32_t at = 0;
  U16_NEXT(unit, at, length, c);
  std::string text;
  AppendUtf8(&text, static_cast<char32_t>(c));
  return MakeText(text);
}

Result<Value> AsciiNumber(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const Text text, CoerceToText(*arguments.Find(""), ""));
  if (text.empty()) return MakeError(-1703, "Can’t get ASCII number of \"\".");
  std::size_t n = 0;
  const auto c = static_cast<UChar32>(DecodeUtf8At(text.str(), 0, &n));
  UChar unit[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(unit, length, c);
  char byte = 0;
  UErrorCode status = U_ZERO_ERROR;
  Icu().ucnv_setFromUCallBack(MacRoman(), Icu().UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const int32_t written = Icu().ucnv_fromUChars(MacRoman(), &byte, 1, unit, length, &status);
  // A character Mac OS Roman lacks has no ASCII number; the Mac answers 63 ("?").
  if (U_FAILURE(status) || written != 1) return Value(Integer{63});
  return Value(Integer{static_cast<unsigned char>(byte)});
}

// character id 65, character id {72, 105}.
Result<Value> CharacterId(const CommandArguments& arguments) {
  const Value& codes = *arguments.Find("");
  std::vector<Value> items = codes.list() ? (*codes.list())->items : std::vector<Value>{codes};
  std::string text;
  for (const Value& item : items) {
    ASSIGN_OR_RETURN(const Integer code, CoerceToInteger(item));
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return MakeError(kErrorCantMakeType, "Can’t make " + std::to_string(code) + " into type character.");
    }
    AppendUtf8(&text, static_cast<char32_t>(code));
  }
  return MakeText(text);
}

Result<Value> RandomNumber(const CommandArguments& arguments) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  const Value* from = arguments.Find("from");
  const Value* to = arguments.Find("to");
  const Value* direct = arguments.Find("");
  Value low = Value(Integer{0});
  Value high = Value(1.0);
  if (direct) high = *direct;
  if (from) low = *from;
  if (to) high = *to;
  ASSIGN_OR_RETURN(const Value a, CoerceToNumber(low));
  ASSIGN_OR_RETURN(const Value b, CoerceToNumber(high));
  if (a.integer() && b.integer()) {
    std::uniform_int_distribution<Integer> pick(std::min(*a.integer(), *b.integer()), std::max(*a.integer(), *b.integer()));
    return Value(pick(generator));
  }
  std::uniform_real_distribution<double> pick(std::min(AsDouble(a), AsDouble(b)), std::max(AsDouble(a), AsDouble(b)));
  return Value(pick(generator));
}

Result<Value> TheClipboard() {
  std::optional<std::string> text = ReadClipboard(ClipboardSelection::kClipboard);
  if (!text) return MakeError(-1728, "Can’t get the clipboard: no clipboard is available here.");
  return MakeText(ReplaceInvalidUtf8(*text));
}

Result<Value> SetTheClipboard(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const Text text, CoerceToText(*arguments.Find(""), ""));
  if (!WriteClipboard(ClipboardSelection::kClipboard, text.str())) {
    return MakeError(kErrorCantSet, "Can’t set the clipboard: no clipboard is available here.");
  }
  return Value(MissingValue{});
}

Result<Value> PathTo(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const std::string folder, arguments.TextOr("", ""));
  const char* home_variable = std::getenv("HOME");
  const std::string home = home_variable != nullptr ? home_variable : "/";
  auto under_home = [&](const std::string& name) { return FileRef{Text(home + (home.ends_with('/') ? "" : "/") + name)}; };
  if (folder == "home folder") return Value(under_home(""));
  if (folder == "temporary items") {
    const char* temporary = std::getenv("TMPDIR");
    std::string path = temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
    if (!path.ends_with('/')) path += '/';
    return Value(FileRef{Text(path)});
  }
  if (folder == "desktop" || folder == "desktop folder") return Value(under_home("Desktop/"));
  if (folder == "documents folder") return Value(under_home("Documents/"));
  if (folder == "downloads folder") return Value(under_home("Downloads/"));
  if (folder == "music folder") return Value(under_home("Music/"));
  if (folder == "pictures folder") return Value(under_home("Pictures/"));
  if (folder == "movies folder") return Value(under_home("Videos/"));
  if (folder == "applications folder") return Value(FileRef{Text("/usr/share/applications/")});
  return MakeError(kErrorCantGet, "Can’t get path to " + folder + ".");
}

// system attribute "HOME": an environment variable, "" when it is not set;
// with no name, the names of all of them.
Result<Value> SystemAttribute(const CommandArguments& arguments) {
  const Value* name = arguments.Find("");
  if (name == nullptr) {
    std::vector<Value> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view variable = *entry;
      names.push_back(MakeText(std::string(variable.substr(0, variable.find('=')))));
    }
    return MakeList(std::move(names));
  }
  ASSIGN_OR_RETURN(const Text text, CoerceToText(*name, ""));
  const char* value = std::getenv(std::string(text.str()).c_str());
  return MakeText(value != nullptr ? value : "");
}

}  // namespace

ScriptError UserCanceled() { return MakeError(kErrorUserCanceled, "User canceled."); }

CommandArguments::CommandArguments(const std::vector<std::string>& labels, std::vector<Value> values) {
  for (std::size_t i = 0; i < labels.size() && i < values.size(); ++i) entries_.emplace_back(labels[i], std::move(values[i]));
}

const Value* CommandArguments::Find(std::string_view label) const {
  for (const auto& [name, value] : entries_) {
    if (name == label) return &value;
  }
  return nullptr;
}

Result<std::string> CommandArguments::TextOr(std::string_view label, std::string fallback) const {
  const Value* value = Find(label);
  if (value == nullptr) return fallback;
  ASSIGN_OR_RETURN(const Text text, CoerceToText(*value, ""));
  return std::string(text.str());
}

Result<bool> CommandArguments::FlagOr(std::string_view label, bool fallback) const {
  const Value* value = Find(label);
  if (value == nullptr) return fallback;
  return CoerceToBoolean(*value);
}

Result<std::vector<std::string>> CommandArguments::TextsOr(std::string_view label,
                                                           std::vector<std::string> fallback) const {
  const Value* value = Find(label);
  if (value == nullptr) return fallback;
  std::vector<std::string> texts;
  const std::vector<Value> items = value->list() ? (*value->list())->items : std::vector<Value>{*value};
  for (const Value& item : items) {
    ASSIGN_OR_RETURN(const Text text, CoerceToText(item, ""));
    texts.emplace_back(text.str());
  }
  return texts;
}

StandardDialogs& StandardAdditions::Dialogs() {
  if (options_.dialogs) return *options_.dialogs;
  if (!own_dialogs_) own_dialogs_ = NewDesktopDialogs();
  return *own_dialogs_;
}

Result<Value> StandardAdditions::Delay(const CommandArguments& arguments) {
  double seconds = 0;
  if (const Value* value = arguments.Find("")) {
    ASSIGN_OR_RETURN(const Value number, CoerceToNumber(*value));
    seconds = AsDouble(number);
  }
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(std::max(0.0, std::min(seconds, 1e9))));
  while (true) {
    if (ShouldStop()) return UserCanceled();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return Value(MissingValue{});
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kDelaySlice));
  }
}

ScriptError NotAllowed(std::string_view command) {
  return MakeError(kErrorPrivilegeViolation, "The command “" + std::string(command) + "” is not allowed here.");
}

Result<Value> StandardAdditions::Run(const std::string& name, const CommandArguments& arguments) {
  static constexpr std::string_view kOutside[] = {
      "display dialog", "display alert", "choose from list", "display notification", "clipboard", "set clipboard to",
      "open for access", "close access", "read", "write", "get eof", "set eof"};
  if (!MayReachOutside() && std::ranges::find(kOutside, name) != std::end(kOutside)) return NotAllowed(name);
  if (name == "display dialog") return DisplayDialog(arguments);
  if (name == "display alert") return DisplayAlert(arguments);
  if (name == "choose from list") return ChooseFromList(arguments);
  if (name == "display notification") return DisplayNotification(arguments);
  if (name == "delay") return Delay(arguments);
  if (name == "round") return Round(arguments);
  if (name == "ascii character") return AsciiCharacter(arguments);
  if (name == "ascii number") return AsciiNumber(arguments);
  if (name == "character id" || name == "text id" || name == "string id") return CharacterId(arguments);
  if (name == "current date") return Value(CurrentDate());
  if (name == "random number") return RandomNumber(arguments);
  if (name == "clipboard") return TheClipboard();
  if (name == "set clipboard to") return SetTheClipboard(arguments);
  if (name == "path to") return PathTo(arguments);
  if (name == "system attribute") return SystemAttribute(arguments);
  if (name == "posix file" || name == "file" || name == "alias") {
    ASSIGN_OR_RETURN(std::string path, FilePath(*arguments.Find("")));
    return Value(FileRef{Text(std::move(path))});
  }
  if (name == "open for access") return OpenForAccess(arguments);
  if (name == "close access") return CloseAccess(arguments);
  if (name == "read") return Read(arguments);
  if (name == "write") return Write(arguments);
  if (name == "get eof") return GetEof(arguments);
  if (name == "set eof") return SetEof(arguments);
  return MakeError(kErrorUnknownMessage, "The command “" + name + "” is not supported on Linux.");
}

}  // namespace vantrel::applescript
