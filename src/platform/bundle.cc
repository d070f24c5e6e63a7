#include "platform/bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/strings.h"
#include "formats/strings_table.h"
#include "platform/bundle_layout.h"
#include "platform/file_manager.h"
#include "platform/log.h"
#include "platform/property_list_file.h"
#include "platform/whole_file.h"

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
  if (const plist::Value* region = plist::ObjectForKey(info, kCFBundleDevelopmentRegionKey)) {
    if (const std::string* name = region->string()) AddLocale(languages, *name);
  }
  for (const char* fallback : {"en", "English", "Base"}) AddLanguage(languages, fallback);
  return languages;
}

// `path` is `folder` or lies inside it, both as text.
bool IsWithin(const std::string& folder, const std::string& path) {
  return path == folder || path.starts_with(folder == "/" ? folder : folder + "/");
}

}  // namespace

Bundle::Bundle(std::string bundlePath) : bundle_path_(std::move(bundlePath)) {
  // A bundle without a readable Info.plist offers nothing until it gets one.
  (void)ReadInfoDictionary();
}

Bundle& Bundle::mainBundle() {
  static Bundle bundle(MainBundlePath());
  return bundle;
}

std::string Bundle::resourcePath() const { return ResourcesFolder(bundle_path_); }

Status Bundle::ReadInfoDictionary() {
  struct stat info {};
  const std::string path = InfoPlistPath(bundle_path_);
  Result<plist::Value> parsed = plist::ReadFile(path, &info);
  if (!parsed) return parsed.error();
  if (parsed->dictionary() == nullptr) return SystemError{"parse", path, EINVAL};
  info_ = std::move(std::get<plist::Dictionary>(*parsed));
  const FileStamp stamp = StampOf(info);
  info_stamp_ = IsSettled(stamp) ? std::optional<FileStamp>(stamp) : std::nullopt;
  return {};
}

InfoReload Bundle::ReloadInfoDictionaryIfChanged() {
  struct stat now {};
  if (stat(InfoPlistPath(bundle_path_).c_str(), &now) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    if (info_.empty() && !info_stamp_) return InfoReload::kUnchanged;
    info_.clear();
    info_stamp_.reset();
    return InfoReload::kGone;
  }
  if (info_stamp_ && StampOf(now) == *info_stamp_) return InfoReload::kUnchanged;
  if (const Status read = ReadInfoDictionary(); !read) {
    NSLog(StringWithFormat("Could not read %@ again (%@); its services stay as they were",
                           {InfoPlistPath(bundle_path_), read.error().Describe()}));
    return InfoReload::kUnchanged;
  }
  return InfoReload::kReread;
}

std::string Bundle::localizedString(const std::string& key) const {
  // The table is read at each lookup: the texts are few and shown to a person,
  // and a fixed translation is then seen without a restart.
  for (const std::string& language : PreferredLanguages(info_)) {
    const Result<std::string> bytes = ReadWholeFile(LocalizableStringsPath(bundle_path_, language), kMaxTableSize);
    if (!bytes) continue;
    const StringsTable table = ParseStringsTable(*bytes);
    const auto found = table.find(key);
    return found != table.end() ? found->second : key;
  }
  return key;
}

std::optional<std::string> ResourceScriptLeavesBundle(const std::string& bundle_path, const std::string& script_name) {
  const std::string resources = StringByStandardizingPath(ResourcesFolder(bundle_path));
  const std::string script = StringByAppendingPathComponent(resources, script_name);
  if (script_name.starts_with('/') || !IsWithin(resources, StringByStandardizingPath(script))) {
    return "its name leads out of the bundle's Resources folder";
  }
  // As the kernel will walk them when the script starts: every link followed.
  const std::string real_bundle = StringByResolvingSymlinksInPath(StringByStandardizingPath(bundle_path));
  const std::string real_resources = StringByResolvingSymlinksInPath(resources);
  if (!IsWithin(real_bundle, real_resources)) return "Contents/Resources is a link that leads out of the bundle";
  if (!IsWithin(real_resources, StringByStandardizingPath(StringByResolvingSymlinksInPath(script)))) {
    return "it is reached through a link that leads out of the bundle's Resources folder";
  }
  return std::nullopt;
}

}  // namespace vantrel
