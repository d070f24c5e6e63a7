// What the requester keeps of the installed services between runs: every
// bundle's offers, with the state of the Info.plist each was read from, so
// that finding a service by title reads one small file instead of every
// bundle's property list. It is an index only: an offer names its bundle by
// the place of that bundle among the stamps, which are taken from the service
// folders themselves, so the file can name no other folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bus/service_folders.h"
#include "platform/file_stamp.h"

namespace vantrel {

// A bundle and the stamp of its Contents/Info.plist.
struct BundleStamp {
  std::string bundle_path;
  FileStamp info;
  bool operator==(const BundleStamp&) const = default;
};

// The file the offers are kept in: vantrel/service-offers under
// $XDG_CACHE_HOME (default $HOME/.cache).
std::string ServiceOfferCachePath();

// The offers kept at `path` for exactly `stamps`; nullopt when the file is
// missing, no regular file, damaged, or was written for other bundles or
// other states of them.
std::optional<std::vector<ServiceOffer>> ReadServiceOfferCache(const std::string& path,
                                                               const std::vector<BundleStamp>& stamps);

// Keeps `offers`, read from the bundles as `stamps` describes them, at `path`
// (its folder made if missing), unless a bundle changed less than a second
// ago or an offer names a bundle `stamps` does not hold (one that came in
// while they were read). A cache that cannot be written is no error: the next
// run reads the bundles again.
void WriteServiceOfferCache(const std::string& path, const std::vector<BundleStamp>& stamps,
                            const std::vector<ServiceOffer>& offers);

}  // namespace vantrel
