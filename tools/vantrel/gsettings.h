// GSettings through the gsettings tool: a key's value in GVariant's text
// form, and the two kinds of value the key-binding settings hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::tool {

// `schema` may be a relocatable one with its path: "SCHEMA:/PATH/".
// nullopt, with `error` set, when gsettings fails (no such schema or key).
std::optional<std::string> GSettingsGet(const std::string& schema, const std::string& key, std::string* error);
// `value` in GVariant text form. false, with `error` set, on failure.
bool GSettingsSet(const std::string& schema, const std::string& key, const std::string& value, std::string* error);
bool GSettingsReset(const std::string& schema, const std::string& key, std::string* error);
// Every key of `schema` with its value in GVariant text form. nullopt, with
// `error` set, when gsettings fails (the schema is not installed).
std::optional<std::vector<std::pair<std::string, std::string>>> GSettingsList(const std::string& schema,
                                                                              std::string* error);

// GVariant text of a string: single quotes, with \ ' and control
// characters escaped.
std::string GVariantString(std::string_view text);
std::string GVariantStringArray(const std::vector<std::string>& items);

// The string, or array of strings, gsettings printed (as in 'a', "it's",
// @as [], ['a', 'b']). nullopt when the text is not one.
std::optional<std::string> ParseGVariantString(std::string_view text);
std::optional<std::vector<std::string>> ParseGVariantStringArray(std::string_view text);

}  // namespace vantrel::tool
