#include "platform/alias.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "formats/alias_record.h"
#include "platform/alias_search.h"
#include "platform/apple_double_file.h"
#include "platform/file_manager.h"
#include "platform/item_icon.h"
#include "platform/item_info.h"
#include "formats/resource_fork.h"
#include "platform/whole_file.h"

namespace vantrel {
namespace {

constexpr OSType kAliasResourceType = FourCharCode("alis");  // rAliasType
constexpr std::int16_t kAliasResourceId = 0;
constexpr OSType kIconFamilyType = FourCharCode("icns");
constexpr std::int16_t kCustomIconResource = -16455;
// The name of the 'alis' resource: which library wrote the file.
constexpr char kLibraryLabel[] = "Vantrel alias";

constexpr OSType kContainerFolderAliasType = FourCharCode("fdrp");
constexpr OSType kAppPackageAliasType = FourCharCode("fapa");
constexpr OSType kApplicationAliasType = FourCharCode("adrp");
constexpr OSType kPackageAliasType = FourCharCode("fpka");
constexpr OSType kContainerHardDiskAliasType = FourCharCode("hdsk");
constexpr OSType kSystemCreator = FourCharCode("MACS");

constexpr std::uint32_t kMacEpochOffset = 2082844800;  // 1904-01-01 to 1970-01-01

// Classic 32-bit Mac dates count local time.
std::uint32_t MacLocalSeconds(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  const std::int64_t offset = localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
  const std::int64_t mac = unix_seconds + kMacEpochOffset + offset;
  return mac < 0 || mac > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(mac);
}

struct AliasFileType {
  OSType type;
  OSType creator;
};

// The type and creator an alias file takes from its target: the first test
// that holds decides.
AliasFileType ChooseAliasFileType(const std::optional<std::uint32_t>& item, const FinderInfo& target) {
  if (!item) return {kContainerFolderAliasType, kSystemCreator};
  if ((*item & kLSItemInfoIsApplication) && (*item & kLSItemInfoIsPackage)) {
    return {kAppPackageAliasType, kSystemCreator};
  }
  if (*item & kLSItemInfoIsApplication) return {kApplicationAliasType, kSystemCreator};
  if (*item & kLSItemInfoIsPlainFile) return {target.type(), target.creator()};
  if (*item & kLSItemInfoIsPackage) return {kPackageAliasType, kSystemCreator};
  if (*item & kLSItemInfoIsVolume) return {kContainerHardDiskAliasType, kSystemCreator};
  return {kContainerFolderAliasType, kSystemCreator};
}

// Applications, files without a Finder type and targets with a custom icon
// lend the alias their icon.
bool AliasTakesIcon(OSType chosen_type, const FinderInfo& target) {
  return chosen_type == 0 || chosen_type == kAppPackageAliasType || chosen_type == kApplicationAliasType ||
         (target.flags() & kHasCustomIcon) != 0;
}

// The Finder information of a file, all zero when it has none.
FinderInfo FinderInfoOf(const std::string& path) {
  const Result<AppleDouble> sidecar = ReadSidecar(path);
  const std::optional<FinderInfo> info = sidecar ? sidecar->finder_info() : std::nullopt;
  return info.value_or(FinderInfo());
}

// The data file of an alias file: nothing to write where a regular file is
// there already, which is used as it is; an empty new one where nothing is.
// Anything else there is refused, never followed or replaced.
Result<std::optional<StagedFile>> StageDataFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return std::optional<StagedFile>();
    return SystemError{"lstat", path, EINVAL};
  }
  if (errno != ENOENT) return SystemError::FromErrno("lstat", path);
  Result<StagedFile> staged = StagedFile::Write(path, "");
  if (!staged) return staged.error();
  return std::optional<StagedFile>(std::move(*staged));
}

}  // namespace

std::optional<AliasObject> LoadAlias(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  const Result<AppleDouble> sidecar = ReadSidecar(path);
  const std::optional<std::string> fork_bytes = sidecar ? sidecar->resource_fork() : std::nullopt;
  const std::optional<ResourceFork> fork = fork_bytes ? ResourceFork::Parse(*fork_bytes) : std::nullopt;
  const Resource* record = fork ? fork->Find(kAliasResourceType, kAliasResourceId) : nullptr;
  if (record == nullptr) return std::nullopt;
  return AliasObject{record->data, 0};
}

std::optional<std::string> ResolveAlias(const AliasObject& alias) {
  const std::optional<AliasRecord> record = ParseAliasRecord(alias.record);
  const std::optional<std::string> path = record ? record->PosixPath() : std::nullopt;
  if (!path) return std::nullopt;
  // A file where the record says is a stronger match than one with the same
  // identity elsewhere.
  if (FileExistsAtPath(*path)) return path;
  if (!record->target_identity) return std::nullopt;
  const IdentitySearchResult found = FindByIdentity(
      {StringByDeletingLastPathComponent(*path), *record->target_identity, record->parent_identity, HomeDirectory()});
  if (found.target) return found.target;
  // The folder moved and the file in it was since replaced by a new one of
  // the same name (an editor saving through rename gives it a new inode).
  if (found.folder) {
    const std::string candidate = StringByAppendingPathComponent(*found.folder, DisplayNameAtPath(*path));
    if (FileExistsAtPath(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<AliasObject> MakeAlias(const std::optional<FileURL>& url) {
  if (!url || !url->path().starts_with('/')) return std::nullopt;
  const std::string path = StringByResolvingSymlinksInPath(url->path());
  const std::optional<FileIdentity> identity = IdentityOf(path);
  bool is_folder = false;
  if (!identity || !FileExistsAtPath(path, &is_folder)) return std::nullopt;

  AliasRecord record;
  record.kind = is_folder ? AliasKind::kFolder : AliasKind::kFile;
  const std::string parent = StringByDeletingLastPathComponent(path);
  const std::string mount_point = MountPointOf(path);
  record.volume_name = mount_point == "/" ? std::string() : DisplayNameAtPath(mount_point);
  record.target_name = DisplayNameAtPath(path);
  record.parent_name = parent == "/" ? std::string() : DisplayNameAtPath(parent);
  record.volume_path = mount_point;
  record.path_on_volume = mount_point == "/" ? path : path.substr(mount_point.size());
  if (identity->birth) record.target_creation_date = MacLocalSeconds(identity->birth->seconds);
  if (!is_folder) {
    const FinderInfo info = FinderInfoOf(path);
    record.type = info.type();
    record.creator = info.creator();
  }
  record.target_identity = identity;
  record.parent_identity = IdentityOf(parent);
  std::optional<std::string> bytes = EncodeAliasRecord(record);
  if (!bytes) return std::nullopt;
  return AliasObject{std::move(*bytes), 0};
}

Result<std::vector<StagedFile>> StageAliasFile(const AliasObject& alias, const std::string& path) {
  // The fork must be readable before anything is written: a damaged sidecar
  // is left alone rather than replaced.
  const std::string parent = StringByDeletingLastPathComponent(path);
  bool parent_is_folder = false;
  if (!FileExistsAtPath(parent, &parent_is_folder) || !parent_is_folder) return SystemError{"stat", parent, ENOENT};
  Result<AppleDouble> sidecar = ReadSidecar(path);
  if (!sidecar) return sidecar.error();
  const std::optional<std::string> fork_bytes = sidecar->resource_fork();
  std::optional<ResourceFork> fork = fork_bytes ? ResourceFork::Parse(*fork_bytes) : ResourceFork();
  if (!fork) return SystemError{"parse", SidecarPath(path), EINVAL};

  // The record replaces an earlier one.
  fork->Remove(kAliasResourceType, kAliasResourceId);
  fork->Add({kAliasResourceType, kAliasResourceId, kLibraryLabel, 0, alias.record});
  std::optional<std::string> stored = fork->Serialize();
  if (!stored) return SystemError{"encode", SidecarPath(path), EOVERFLOW};

  // What the alias points at now decides its type and creator.
  const std::optional<std::string> target = ResolveAlias(alias);
  std::optional<std::uint32_t> item;
  if (target) item = ItemInfoFlags(*target);
  const FinderInfo target_info = target ? FinderInfoOf(*target) : FinderInfo();
  const AliasFileType chosen = ChooseAliasFileType(item, target_info);

  // An icon where the target calls for one and the theme has it; an icon an
  // earlier save stored stays, only its flag follows this save.
  std::uint16_t flags = kIsAlias;
  if (target && AliasTakesIcon(chosen.type, target_info)) {
    if (const std::optional<std::string> icon = IconFamilyForItem(*target, item.value_or(0))) {
      ResourceFork with_icon = *fork;
      with_icon.Remove(kIconFamilyType, kCustomIconResource);
      with_icon.Add({kIconFamilyType, kCustomIconResource, std::string(), 0, *icon});
      if (std::optional<std::string> bytes = with_icon.Serialize()) {
        stored = std::move(bytes);
        flags |= kHasCustomIcon;
      }
    }
  }
  FinderInfo info = sidecar->finder_info().value_or(FinderInfo());
  info.set_type(chosen.type);
  info.set_creator(chosen.creator);
  info.set_flags(flags, kIsAlias | kHasCustomIcon);
  // Fork and Finder information reach the disk together.
  sidecar->set_resource_fork(std::move(*stored));
  sidecar->set_finder_info(info);

  std::vector<StagedFile> staged;
  Result<std::optional<StagedFile>> data_file = StageDataFile(path);
  if (!data_file) return data_file.error();
  if (*data_file) staged.push_back(std::move(**data_file));
  Result<StagedFile> sidecar_file = StagedFile::Write(SidecarPath(path), sidecar->Serialize());
  if (!sidecar_file) return sidecar_file.error();
  staged.push_back(std::move(*sidecar_file));
  return staged;
}

Status SaveAlias(const AliasObject& alias, const std::string& path) {
  Result<std::vector<StagedFile>> staged = StageAliasFile(alias, path);
  if (!staged) return staged.error();
  for (StagedFile& file : *staged) {
    if (Status placed = file.Commit(); !placed) return placed;
  }
  return {};
}

}  // namespace vantrel
