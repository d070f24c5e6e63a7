// NSBundle: the service bundle that holds the running executable.
#pragma once

#include <memory>
#include <string>

#include "formats/property_list.h"

namespace vantrel {

class Bundle {
 public:
  // The bundle at `bundlePath`; its Contents/Info.plist is read now, once.
  // A missing or unreadable Info.plist gives an empty info dictionary.
  explicit Bundle(std::string bundlePath);

  // The main bundle: found from /proc/self/exe. For .../X.service/Contents/MacOS/exe
  // it is X.service; an executable outside that layout has its own folder as bundle.
  static Bundle& mainBundle();

  // The root dictionary of Info.plist as loaded at construction; never refreshed.
  const plist::Dictionary& infoDictionary() const { return info_; }

  const std::string& bundlePath() const { return bundle_path_; }
  std::string resourcePath() const;  // bundlePath/Contents/Resources

  // localizedStringForKey:value:@"" table:nil. The table is the Localizable.strings
  // of the first <lang>.lproj that exists, in the order of the user's languages,
  // then CFBundleDevelopmentRegion, en, English, Base; a missing table or key
  // gives `key` itself.
  std::string localizedString(const std::string& key) const;

 private:
  std::string bundle_path_;
  plist::Dictionary info_;
};

}  // namespace vantrel
