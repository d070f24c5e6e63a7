// A system library opened the first time it is needed rather than when the
// program starts: every library linked the ordinary way costs each start its
// loading, even in a run that never calls it.
#pragma once

#include <string>

namespace vantrel {

class SharedLibrary {
 public:
  // Opens the library by its file name (its soname). Never closed: its
  // functions may be called until the process ends. A library, or later a
  // function, that is missing ends the process with a line on standard error,
  // as a missing library would have at start.
  explicit SharedLibrary(const char* soname);

  // The function `name`, as a pointer of type F.
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  void* Symbol(const char* name) const;

  std::string soname_;
  void* handle_;
};

}  // namespace vantrel
