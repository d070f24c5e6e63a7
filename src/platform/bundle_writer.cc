#include "platform/bundle_writer.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/bundle_layout.h"
#include "platform/file_url.h"
#include "platform/property_list_file.h"
#include "platform/whole_file.h"

namespace vantrel {
namespace {

// Adds the new Info.plist to `staged`, unless there is nothing to set or the
// base allows leaving an unreadable file alone.
Status StageInfoPlist(const std::string& bundle_path, const BundleChange& change, std::vector<StagedFile>* staged) {
  if (change.info_keys.empty()) return {};
  const std::string path = InfoPlistPath(bundle_path);
  plist::Dictionary info;
  if (change.info_base != InfoPlistBase::kNew) {
    Result<plist::Dictionary> on_disk = plist::ReadDictionaryFile(path);
    if (!on_disk) {
      if (change.info_base == InfoPlistBase::kOnDiskIfReadable) return {};
      return on_disk.error();
    }
    info = std::move(*on_disk);
  }
  for (const auto& [key, value] : change.info_keys) info.insert_or_assign(key, value);
  const Result<std::string> xml = plist::XmlFileBytes(path, info);
  if (!xml) return xml.error();
  Result<StagedFile> file = StagedFile::Write(path, *xml);
  if (!file) return file.error();
  staged->push_back(std::move(*file));
  return {};
}

Status StageScript(const std::string& bundle_path, const BundleChange::ScriptCopy& script,
                   std::vector<StagedFile>* staged) {
  struct stat source {};
  const Result<std::string> bytes = ReadWholeFile(script.source, kLargestScriptFile, &source);
  if (!bytes) return bytes.error();
  Result<StagedFile> file = StagedFile::Write(ResourceScriptPath(bundle_path, script.name), *bytes,
                                              source.st_mode & 0777);
  if (!file) return file.error();
  staged->push_back(std::move(*file));
  return {};
}

}  // namespace

Status WriteBundleChange(const std::string& bundle_path, const BundleChange& change) {
  std::vector<StagedFile> staged;
  if (change.script) {
    if (Status done = StageScript(bundle_path, *change.script, &staged); !done) return done;
  }
  if (change.alias) {
    Result<std::vector<StagedFile>> alias_files = StageAliasFile(*change.alias, AliasReferencePath(bundle_path));
    if (!alias_files) return alias_files.error();
    for (StagedFile& file : *alias_files) staged.push_back(std::move(file));
  }
  if (Status done = StageInfoPlist(bundle_path, change, &staged); !done) return done;
  for (StagedFile& file : staged) {
    if (Status placed = file.Commit(); !placed) return placed;
  }
  return {};
}

ScriptOrigin ScriptOriginOf(const plist::Dictionary& info) {
  return StringForKey(info, kReferenceTypeKey) == kAliasReferenceType ? ScriptOrigin::kReferenced
                                                                      : ScriptOrigin::kCopied;
}

std::optional<std::string> ScriptSourceOf(const plist::Dictionary& info) {
  return StringForKey(info, ScriptOriginOf(info) == ScriptOrigin::kReferenced ? kOriginalScriptPathKey
                                                                              : kScriptSourceKey);
}

void RecordScriptOrigin(BundleChange* change, ScriptOrigin origin, const std::string& script_path) {
  if (origin == ScriptOrigin::kCopied) {
    change->info_keys.insert_or_assign(kScriptSourceKey, script_path);
    return;
  }
  change->alias = MakeAlias(FileURL::fileURLWithPath(script_path));
  change->info_keys.insert_or_assign(kReferenceTypeKey, kAliasReferenceType);
  change->info_keys.insert_or_assign(kOriginalScriptPathKey, script_path);
}

}  // namespace vantrel
