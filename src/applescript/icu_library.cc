#include "applescript/icu_library.h"

#include "platform/shared_library.h"

namespace vantrel::applescript {

const IcuFunctions& Icu() {
  static const IcuFunctions functions = [] {
    const SharedLibrary library(VANTREL_ICU_SONAME);
    IcuFunctions loaded;
#define VANTREL_ICU_QUOTE2(x) #x
#define VANTREL_ICU_QUOTE(x) VANTREL_ICU_QUOTE2(x)
#define VANTREL_ICU_LOAD(name) loaded.name = library.Function<decltype(loaded.name)>(VANTREL_ICU_QUOTE(name));
    VANTREL_ICU_FUNCTIONS(VANTREL_ICU_LOAD)
    return loaded;
  }();
  return functions;
}

}  // namespace vantrel::applescript
