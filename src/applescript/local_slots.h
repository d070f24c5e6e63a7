// Numbers a handler's local names once, after parsing, so that the evaluator
// finds a local by its index instead of by its name on every use.
#pragma once

#include "applescript/ast.h"

namespace vantrel::applescript {

// Gives every name the handler's body may hold as a local (its parameters,
// variables read or set, loop and error variables, `local` declarations) a
// slot, sets `slot` on the nodes that use it and the handler's slot count.
// Script objects defined in the body keep their own numbering.
void AssignLocalSlots(Handler& handler);

}  // namespace vantrel::applescript
