// The NSString path methods that are pure text: no file system is asked.
#pragma once

#include <string>

namespace vantrel {

// stringByAppendingPathComponent: joins with exactly one "/" (an empty base
// gives the component alone); runs of "/" fold to one, a trailing "/" goes.
std::string StringByAppendingPathComponent(const std::string& base, const std::string& component);

// stringByDeletingLastPathComponent: "/a/b" gives "/a", "/a" and "/" give "/",
// a bare name gives "". A trailing "/" is ignored.
std::string StringByDeletingLastPathComponent(const std::string& path);

}  // namespace vantrel
