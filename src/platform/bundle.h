// The service bundle that holds the running executable: its Info.plist,
// folders and texts (NSBundle).
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "formats/property_list.h"
#include "platform/file_stamp.h"

namespace vantrel {

// What ReloadInfoDictionaryIfChanged found.
enum class InfoReload {
  kUnchanged,  // the file is as it was read; nothing was read
  kReread,     // the file changed and was read again
  kGone,       // the file is no longer there: the dictionary is now empty
};

class Bundle {
 public:
  // The bundle at `bundlePath`; its Contents/Info.plist is read now. A
  // missing or unreadable Info.plist gives an empty info dictionary.
  explicit Bundle(std::string bundlePath);

  // The main bundle: found from /proc/self/exe. For .../X.service/Contents/MacOS/exe
  // it is X.service; an executable outside that layout has its own folder as bundle.
  static Bundle& mainBundle();

  // The root dictionary of Info.plist as last read.
  const plist::Dictionary& infoDictionary() const { return info_; }

  // Reads Contents/Info.plist again when its stamp (device, inode, size,
  // modification and change times) differs from that of the file last read.
  // A file that cannot be read or parsed just now (being written in place,
  // say) keeps the dictionary as it was and is tried again at the next call.
  // Every reference into infoDictionary() dies with a reread, so it is called
  // only where none is held: before a request, on the service's thread.
  InfoReload ReloadInfoDictionaryIfChanged();

  const std::string& bundlePath() const { return bundle_path_; }
  std::string resourcePath() const;  // bundlePath/Contents/Resources

  // localizedStringForKey:value:@"" table:nil. The table is the Localizable.strings
  // of the first <lang>.lproj that exists, in the order of the user's languages,
  // then CFBundleDevelopmentRegion, en, English, Base; a missing table or key
  // gives `key` itself.
  std::string localizedString(const std::string& key) const;

 private:
  // Reads Info.plist into info_; the error of a file that cannot be read, or
  // ("parse", path, EINVAL) for one that holds no dictionary.
  Status ReadInfoDictionary();

  std::string bundle_path_;
  plist::Dictionary info_;
  // The stamp of the file info_ was read from; nullopt when nothing settled
  // was read, so that the next reload reads again.
  std::optional<FileStamp> info_stamp_;
};

// Why the bundle's own copy of `script_name` may not run, or nullopt when it
// may: a name that leads out of Contents/Resources (absolute, or ".." above
// it), or a link on the way (Resources itself, or the script) that leaves
// the bundle's Resources folder. Links that stay inside are the bundle's own
// business. Whether the file exists is not looked at.
std::optional<std::string> ResourceScriptLeavesBundle(const std::string& bundle_path, const std::string& script_name);

}  // namespace vantrel
