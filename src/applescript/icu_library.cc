#include "applescript/icu_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/log.h"

namespace vantrel::applescript {
namespace {

#define VANTREL_ICU_QUOTE2(x) #x
#define VANTREL_ICU_QUOTE(x) VANTREL_ICU_QUOTE2(x)

constexpr const char* kLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;

[[noreturn]] void CannotLoad(const std::string& what) {
  NSLog("Cannot load ICU, which AppleScript text needs: " + what);
  std::abort();
}

IcuFunctions Load() {
  // Never unloaded: its functions are called until the process ends.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) CannotLoad(dlerror());
  IcuFunctions functions;
#define VANTREL_ICU_LOAD(name)                                                                  \
  functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, VANTREL_ICU_QUOTE(name))); \
  if (functions.name == nullptr) CannotLoad(std::string(kLibrary) + " has no " + VANTREL_ICU_QUOTE(name));
  VANTREL_ICU_FUNCTIONS(VANTREL_ICU_LOAD)
#undef VANTREL_ICU_LOAD
  return functions;
}

}  // namespace

const IcuFunctions& Icu() {
  static const IcuFunctions functions = Load();
  return functions;
}

}  // namespace vantrel::applescript
