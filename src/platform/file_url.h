// A file's location: an absolute path and its file: URL text (NSURL for
// files).
#pragma once

#include <string>

namespace vantrel {

class FileURL {
 public:
  // fileURLWithPath: looks at the file system once, now, to learn whether the
  // path names a directory (such a URL's text ends with "/").
  static FileURL fileURLWithPath(const std::string& path);

  const std::string& path() const { return path_; }

  // "file://" and the path, every byte outside A-Z a-z 0-9 - . _ ~ / ! $ & ' ( ) * + , ; = : @
  // percent-encoded in upper-case hex; "/" appended for a directory.
  std::string absoluteString() const;

  bool operator==(const FileURL&) const = default;

 private:
  FileURL(std::string path, bool is_directory) : path_(std::move(path)), is_directory_(is_directory) {}
  std::string path_;
  bool is_directory_ = false;
};

}  // namespace vantrel
