#include "platform/item_icon.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/big_endian.h"
#include "platform/file_manager.h"
#include "formats/icns.h"
#include "formats/mime_database.h"
#include "platform/item_info.h"
#include "base/strings.h"
#include "platform/whole_file.h"
#include "platform/xdg_data_folders.h"

namespace vantrel {
namespace {

constexpr std::size_t kMaxDatabaseFile = 4u << 20;
constexpr std::size_t kMaxIconFile = 8u << 20;
constexpr unsigned kSizes[] = {16, 32, 64, 128, 256, 512, 1024};
constexpr const char* kThemes[] = {"Adwaita", "hicolor"};
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The shared MIME database's answer for a file name: the best glob match
// over every data folder's globs2.
std::optional<std::string> MimeTypeByName(const std::string& name) {
  std::optional<MimeGlobMatch> best;
  for (const std::string& folder : XdgDataFolders()) {
    const auto globs = ReadWholeFile(folder + "/mime/globs2", kMaxDatabaseFile);
    if (!globs) continue;
    std::optional<MimeGlobMatch> match = BestGlobMatch(*globs, name);
    if (match && (!best || best->BeatenBy(*match))) best = std::move(match);
  }
  if (!best) return std::nullopt;
  return best->type;
}

// An icon named for `mime` in the database's "icons" or "generic-icons" list.
std::optional<std::string> ListedIconInDatabase(const std::string& list, const std::string& mime) {
  for (const std::string& folder : XdgDataFolders()) {
    const auto text = ReadWholeFile(folder + "/mime/" + list, kMaxDatabaseFile);
    if (!text) continue;
    if (std::optional<std::string> icon = ListedIcon(*text, mime)) return icon;
  }
  return std::nullopt;
}

std::vector<std::string> IconNamesForMimeType(const std::string& mime) {
  std::vector<std::string> names;
  if (auto icon = ListedIconInDatabase("icons", mime)) names.push_back(*icon);
  std::string dashed = mime;
  std::replace(dashed.begin(), dashed.end(), '/', '-');
  names.push_back(dashed);
  if (auto generic = ListedIconInDatabase("generic-icons", mime)) names.push_back(*generic);
  names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
  return names;
}

std::vector<std::string> IconNamesForItem(const std::string& path, std::uint32_t item_flags) {
  if (item_flags & kLSItemInfoIsApplication) return {"application-x-executable"};
  if (item_flags & kLSItemInfoIsVolume) return {"drive-harddisk", "folder"};
  if (item_flags & kLSItemInfoIsContainer) return {"folder"};
  std::vector<std::string> names;
  if (auto mime = MimeTypeByName(DisplayNameAtPath(path))) {
    names = IconNamesForMimeType(*mime);
  } else {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) != 0) names.push_back("application-x-executable");
  }
  names.push_back("text-x-generic");
  return names;
}

bool IsPngOfSize(const std::string& bytes, unsigned pixels) {
  return bytes.size() >= 24 && bytes.starts_with(kPngSignature) && bytes.compare(12, 4, "IHDR") == 0 &&
         big_endian::Get32(bytes, 16) == pixels && big_endian::Get32(bytes, 20) == pixels;
}

// <data folder>/icons/<theme>/<N>x<N>/<context>/<name>.png, the layout of
// the themes installed here.
std::optional<std::string> ThemePng(const std::string& name, unsigned pixels) {
  namespace fs = std::filesystem;
  const std::string size_folder = std::to_string(pixels) + "x" + std::to_string(pixels);
  for (const char* theme : kThemes) {
    for (const std::string& data_folder : XdgDataFolders()) {
      const std::string folder = data_folder + "/icons/" + theme + "/" + size_folder;
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto png = ReadWholeFile(it->path().string() + "/" + name + ".png", kMaxIconFile);
        if (png && IsPngOfSize(*png, pixels)) return *png;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> IconFamilyForItem(const std::string& path, std::uint32_t item_flags) {
  for (const std::string& name : IconNamesForItem(path, item_flags)) {
    std::vector<IconElement> elements;
    for (const unsigned pixels : kSizes) {
      if (auto png = ThemePng(name, pixels)) elements.push_back({*PngElementTypeForSize(pixels), std::move(*png)});
    }
    if (!elements.empty()) return EncodeIconFamily(elements);
  }
  return std::nullopt;
}

}  // namespace vantrel
