// A failure that travels the way a platform exception travels on the Mac (an
// NSTask that cannot launch): out of the logic untouched, to the message layer.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

class PlatformException : public std::runtime_error {
 public:
  PlatformException(const std::string& name, const std::string& reason)
      : std::runtime_error(reason), name_(name) {}
  const std::string& name() const { return name_; }
  // What NSLog shows for the exception: its reason.
  std::string description() const { return what(); }

 private:
  std::string name_;
};

}  // namespace vantrel
