#include "platform/plist_library.h"

#include "platform/shared_library.h"

namespace vantrel {

const plist::Library& PlistLibrary() {
  static const plist::Library functions = [] {
    const SharedLibrary library(VANTREL_PLIST_SONAME);
    plist::Library loaded;
#define VANTREL_PLIST_LOAD(name) loaded.name = library.Function<decltype(loaded.name)>(#name);
    VANTREL_PLIST_FUNCTIONS(VANTREL_PLIST_LOAD)
#undef VANTREL_PLIST_LOAD
    return loaded;
  }();
  return functions;
}

}  // namespace vantrel
