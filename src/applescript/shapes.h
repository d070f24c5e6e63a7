// Chooses, once after parsing, how the evaluator takes each node, so that a
// node's run does not ask again what its operands are.
#pragma once

#include "applescript/ast.h"

namespace vantrel::applescript {

// Sets `shape` on every expression of the program, its handlers, properties
// and script objects included.
void ChooseShapes(Program& program);

}  // namespace vantrel::applescript
