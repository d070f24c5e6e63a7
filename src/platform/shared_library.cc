#include "platform/shared_library.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>

namespace vantrel {
namespace {

[[noreturn]] void CannotLoad(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::abort();
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) CannotLoad(std::string("cannot load a library it needs: ") + dlerror());
}

void* SharedLibrary::Symbol(const char* name) const {
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) CannotLoad(soname_ + " has no function " + name);
  return symbol;
}

}  // namespace vantrel
