// Numbers a handler's local names once, after parsing, so that the evaluator
// finds a local by its index instead of by its name on every use.
#pragma once

#include "applescript/ast.h"

namespace vantrel::applescript {

// Gives every name a handler's body may hold as a local (its parameters,
// variables read or set, loop and error variables, `local` declarations) a
// slot and sets `slot` on the nodes that use it. Script objects defined in
// the body keep their own numbering.
LocalSlots AssignLocalSlots(const std::vector<std::string>& parameters, Block& body);

}  // namespace vantrel::applescript
