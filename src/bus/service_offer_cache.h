// What the requester keeps of the installed services between runs: every
// bundle's offers, with the state of the Info.plist each was read from, so
// that finding a service by title reads one small file instead of every
// bundle's property list.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "bus/service_folders.h"

namespace vantrel {

// A bundle's Contents/Info.plist as the file system describes it: a change to
// the file, or another file in its place, changes the stamp.
struct BundleStamp {
  std::string bundle_path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long changed_ns = 0;   // st_ctim
  long long modified_ns = 0;  // st_mtim
  bool operator==(const BundleStamp&) const = default;
};

// The file the offers are kept in: vantrel/service-offers under
// $XDG_CACHE_HOME (default $HOME/.cache).
std::string ServiceOfferCachePath();

// The offers kept at `path` for exactly `stamps`; nullopt when the file is
// missing, damaged, or was written for other bundles or other states of them.
std::optional<std::vector<ServiceOffer>> ReadServiceOfferCache(const std::string& path,
                                                               const std::vector<BundleStamp>& stamps);

// Keeps `offers`, read from the bundles as `stamps` describes them, at `path`
// (its folder made if missing), unless a bundle changed less than a second
// ago. A cache that cannot be written is no error: the next run reads the
// bundles again.
void WriteServiceOfferCache(const std::string& path, const std::vector<BundleStamp>& stamps,
                            const std::vector<ServiceOffer>& offers);

}  // namespace vantrel
