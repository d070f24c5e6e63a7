// The three run modes of the service executable.
#pragma once

#include <string>
#include <vector>

#include "host/service_skeleton_magic.h"

namespace vantrel {

// containsObject: a switch counts only as a whole argument, exactly as written.
bool ArgumentsContain(const std::vector<std::string>& arguments, const std::string& argument);

// Writes one line to standard output: the URL of the script a request would
// run, or nothing but the newline where no script can be used.
void RunPrintMode(ServiceSkeletonMagic& provider);

// Names the process, registers the provider with the Services mechanism, and
// then either ends (register mode) or serves requests until the loop ends.
// The exit status: in register mode 1 when the name could not be claimed or
// the activation files could not be written, so that whoever registers learns
// of it; 0 otherwise, and always 0 when serving.
int RunServiceMode(ServiceSkeletonMagic& provider, const Bundle& main_bundle);

}  // namespace vantrel
