#include "platform/bundle.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/file_manager.h"
#include "platform/log.h"
#include "formats/strings_table.h"
#include "platform/whole_file.h"
#include "platform/property_list_file.h"

namespace vantrel {
namespace {

// Far above any real translation table.
constexpr std::size_t kMaxTableSize = std::size_t{16} << 20;

// .../X.service/Contents/MacOS/exe belongs to X.service; any other executable
// stands in its own folder.
std::string MainBundlePath() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    NSLog("Cannot find the running executable: " + error.message());
    return fs::current_path(error).string();
  }
  const fs::path folder = executable.parent_path();
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    return folder.parent_path().parent_path().string();
  }
  return folder.string();
}

// A language or region name is used as a folder name, so only the characters
// such names are made of are taken ("de", "pt_BR", "zh-Hant").
bool IsLanguageName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void AddLanguage(std::vector<std::string>& languages, const std::string& name) {
  if (!IsLanguageName(name)) return;
  for (const std::string& known : languages) {
    if (known == name) return;
  }
  languages.push_back(name);
}

// A locale name as the environment gives it ("de_DE.UTF-8@euro") adds the
// folder names that may hold its texts: "de_DE", "de-DE", then "de". The C and
// POSIX locales name no language.
void AddLocale(std::vector<std::string>& languages, const std::string& locale) {
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return;
  const std::size_t separator = name.find_first_of("_-");
  if (separator == std::string::npos) {
    AddLanguage(languages, name);
    return;
  }
  std::string underscored = name;
  std::string hyphenated = name;
  underscored[separator] = '_';
  hyphenated[separator] = '-';
  AddLanguage(languages, underscored);
  AddLanguage(languages, hyphenated);
  AddLanguage(languages, name.substr(0, separator));
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The user's languages, then the bundle's development region, then English.
std::vector<std::string> PreferredLanguages(const plist::Dictionary& info) {
  std::vector<std::string> languages;
  const std::string language_list = Environment("LANGUAGE");
  if (!language_list.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = language_list.find(':', start);
      AddLocale(languages, language_list.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const std::string locale = Environment(variable);
      if (locale.empty()) continue;
      AddLocale(languages, locale);
      break;
    }
  }
  if (const plist::Value* region = plist::ObjectForKey(info, "CFBundleDevelopmentRegion")) {
    if (const std::string* name = region->string()) AddLocale(languages, *name);
  }
  for (const char* fallback : {"en", "English", "Base"}) AddLanguage(languages, fallback);
  return languages;
}

}  // namespace

Bundle::Bundle(std::string bundlePath) : bundle_path_(std::move(bundlePath)) {
  std::optional<plist::Value> info = plist::ReadFile(StringByAppendingPathComponent(bundle_path_, "Contents/Info.plist"));
  if (info && info->dictionary() != nullptr) info_ = std::move(std::get<plist::Dictionary>(*info));
}

Bundle& Bundle::mainBundle() {
  static Bundle bundle(MainBundlePath());
  return bundle;
}

std::string Bundle::resourcePath() const { return StringByAppendingPathComponent(bundle_path_, "Contents/Resources"); }

std::string Bundle::localizedString(const std::string& key) const {
  // The table is read at each lookup: the texts are few and shown to a person,
  // and a fixed translation is then seen without a restart.
  for (const std::string& language : PreferredLanguages(info_)) {
    const std::string path = resourcePath() + "/" + language + ".lproj/Localizable.strings";
    const Result<std::string> bytes = ReadWholeFile(path, kMaxTableSize);
    if (!bytes) continue;
    const StringsTable table = ParseStringsTable(*bytes);
    const auto found = table.find(key);
    return found != table.end() ? found->second : key;
  }
  return key;
}

}  // namespace vantrel
