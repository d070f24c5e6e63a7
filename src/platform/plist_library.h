// libplist for the property-list codec, opened on first use: `vantrel
// perform` usually finds its service without reading a property list, and
// then never loads it. Any thread may call it.
#pragma once

#include "formats/plist_library.h"

namespace vantrel {

// The table of libplist's functions. A library or function that is missing
// ends the process with a line on standard error, as at start.
const plist::Library& PlistLibrary();

}  // namespace vantrel
