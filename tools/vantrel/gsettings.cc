#include "gsettings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/utf16.h"
#include "platform/child_process.h"

namespace vantrel::tool {
namespace {

// What gsettings printed; nullopt, with `error` saying why, when it failed.
std::optional<std::string> RunGSettings(const std::vector<std::string>& arguments, std::string* error) {
  ChildOptions options;
  options.program = "gsettings";
  options.arguments = arguments;
  options.errors = ChildErrors::kCapturedTail;
  ChildRun run = RunChild(options);
  std::string command = "gsettings";
  // The value set is left out: it can be long.
  for (size_t i = 0; i < std::min<size_t>(arguments.size(), 3); ++i) command += " " + arguments[i];
  if (run.failure) {
    *error = "cannot start " + run.failure->Describe();
    return std::nullopt;
  }
  const std::optional<ChildExit>& exit = run.exchanged.exit;
  if (!exit || exit->how != ChildExit::How::kExited || exit->code != 0) {
    std::string said = run.exchanged.error_tail;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    *error = command + " failed" + (said.empty() ? "" : ": " + said);
    return std::nullopt;
  }
  return std::move(run.exchanged.output);
}

void SkipBlanks(std::string_view text, size_t* at) {
  while (*at < text.size() && text[*at] == ' ') ++*at;
}

// One quoted string starting at text[*at]; *at ends past its closing quote.
std::optional<std::string> TakeString(std::string_view text, size_t* at) {
  if (*at >= text.size() || (text[*at] != '\'' && text[*at] != '"')) return std::nullopt;
  const char quote = text[(*at)++];
  std::string out;
  while (*at < text.size()) {
    const char c = text[(*at)++];
    if (c == quote) return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (*at >= text.size()) return std::nullopt;
    const char escaped = text[(*at)++];
    switch (escaped) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        unsigned unit = 0;
        const char* digits = text.data() + *at;
        if (*at + 4 > text.size() || std::from_chars(digits, digits + 4, unit, 16).ptr != digits + 4) return std::nullopt;
        const char big_endian[] = {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xff)};
        out += Utf8FromUtf16(std::string_view(big_endian, 2), ByteOrder::kBigEndian);
        *at += 4;
        break;
      }
      default: out += escaped;
    }
  }
  return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> GSettingsGet(const std::string& schema, const std::string& key, std::string* error) {
  const std::optional<std::string> printed = RunGSettings({"get", schema, key}, error);
  if (!printed) return std::nullopt;
  return std::string(Trimmed(*printed));
}

bool GSettingsSet(const std::string& schema, const std::string& key, const std::string& value, std::string* error) {
  return RunGSettings({"set", schema, key, value}, error).has_value();
}

bool GSettingsReset(const std::string& schema, const std::string& key, std::string* error) {
  return RunGSettings({"reset", schema, key}, error).has_value();
}

std::optional<std::vector<std::pair<std::string, std::string>>> GSettingsList(const std::string& schema,
                                                                              std::string* error) {
  const std::optional<std::string> printed = RunGSettings({"list-recursively", schema}, error);
  if (!printed) return std::nullopt;
  // One "SCHEMA KEY VALUE" a line.
  std::vector<std::pair<std::string, std::string>> keys;
  for (size_t start = 0; start < printed->size();) {
    size_t end = printed->find('\n', start);
    if (end == std::string::npos) end = printed->size();
    const std::string_view line(printed->data() + start, end - start);
    const size_t key_start = line.find(' ');
    const size_t value_start = key_start == std::string_view::npos ? key_start : line.find(' ', key_start + 1);
    if (value_start != std::string_view::npos) {
      keys.emplace_back(line.substr(key_start + 1, value_start - key_start - 1), line.substr(value_start + 1));
    }
    start = end + 1;
  }
  return keys;
}

std::string GVariantString(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string GVariantStringArray(const std::vector<std::string>& items) {
  if (items.empty()) return "@as []";
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? ", " : "") + GVariantString(item);
  return out + "]";
}

std::optional<std::string> ParseGVariantString(std::string_view text) {
  text = Trimmed(text);
  size_t at = 0;
  std::optional<std::string> value = TakeString(text, &at);
  if (!value || at != text.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::string>> ParseGVariantStringArray(std::string_view text) {
  text = Trimmed(text);
  if (text.starts_with("@as ")) text.remove_prefix(4);
  if (!text.starts_with('[') || !text.ends_with(']')) return std::nullopt;
  std::vector<std::string> items;
  size_t at = 1;
  SkipBlanks(text, &at);
  while (text[at] != ']') {
    std::optional<std::string> item = TakeString(text, &at);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
    SkipBlanks(text, &at);
    if (text[at] == ',') ++at;
    else if (text[at] != ']') return std::nullopt;
    SkipBlanks(text, &at);
  }
  if (at + 1 != text.size()) return std::nullopt;
  return items;
}

}  // namespace vantrel::tool
