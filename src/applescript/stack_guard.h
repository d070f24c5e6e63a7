// Recursion in the parser and the evaluator follows the script (nested
// expressions, recursive handlers), so each recursive step asks first whether
// the thread's stack still has room, and fails cleanly when it has not.
#pragma once

namespace vantrel::applescript {

// True when less than a safety reserve of the calling thread's stack is left.
bool StackNearlyExhausted();

}  // namespace vantrel::applescript
