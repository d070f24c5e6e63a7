// The parsed form of a script: expressions, statements, handlers, properties.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "applescript/script_error.h"
#include "applescript/text_rules.h"
#include "applescript/value.h"

namespace vantrel::applescript {

enum class BinaryOp {
  kConcatenate, kAdd, kSubtract, kMultiply, kDivide, kDiv, kMod, kPower,
  kEqual, kNotEqual, kLess, kLessOrEqual, kGreater, kGreaterOrEqual,
  kContains, kDoesNotContain, kIsIn, kIsNotIn, kBeginsWith, kEndsWith,
};

// The elements a text or a list is made of; the last few are a list's items
// of one class (integer 1 of l, every text of l, strings of l).
enum class ElementClass {
  kCharacter, kWord, kParagraph, kTextItem, kItem, kText,
  kInteger, kReal, kString, kList, kRecord, kBoolean,
};

enum class Selector {
  kIndex,      // character 3, first word, last item (index -1)
  kRange,      // text 2 thru -1, items 1 thru 3
  kEvery,      // characters, every word
  kBeginning,  // beginning of a list: reads the first item, sets before it
  kEnd,        // end of a list: reads the last item, sets after it
  kSpan,       // text from character 2 to word 3: first and last in `span_element`
};

enum class PropertyKind {
  kLength,  // length of x, count of x, number of x
  kRest, kReverse, kQuotedForm, kContents,
  kField,                   // a record's label: name of r, r's name
  kTextItemDelimiters,      // AppleScript's text item delimiters
  kId,                      // id of "A": the code points; a record's id field otherwise
  kClass,                   // class of x; a record's class field otherwise
  kPosixPath,               // POSIX path of a file or a path text
};

struct Program;

enum class ExprKind {
  kLiteral,        // literal
  kVariable,       // name
  kMyVariable,     // my name: a property or global, never a local
  kMe,             // me: the script object whose handler runs
  kIt,             // it: what the enclosing tell block talks to, else me
  kScriptObject,   // script Name … end script: object, name, written; a new object each time, whose
                   // properties' initial values may use the locals of the handler that makes it
  kAppleScript,    // the AppleScript object, only as the owner of its delimiters
  kList,           // children
  kRecord,         // labels, children
  kNegate,         // children[0]
  kNot,            // children[0]
  kBinary,         // op, children[0], children[1]
  kAnd,            // children[0], children[1], the second only when needed
  kOr,
  kCoerce,         // children[0] as type
  kCall,           // name, children: the arguments; labels, for a call by labels (trim of x given a:1),
                   // as a handler's are; receiver, when given (f() of x, x's f(), my f())
  kElement,        // element, selector, children: container, then index or first and last
  kProperty,       // property (name for kField), children[0]: the owner
  kOffset,         // offset of children[0] in children[1]
  kShellScript,    // children[0]; alter_line_endings, administrator_privileges
  kCommand,        // name; labels[i] names children[i]: "" for the direct parameter
  kFilter,         // children[0] (every … of x) whose …: written, the condition as written; refused
};

// How the evaluator takes a node, chosen once after parsing from the kinds
// of its operands (shapes.cc).
enum class Shape : unsigned char {
  kGeneral,      // the operands evaluated into values of their own, then applied
  kReadsLeaves,  // every operand a leaf, read where it lies
  // item i of v, i a literal or a variable: a leaf itself, read where it lies
  // when v holds a list with that item.
  kItemOfVariable,
};

// Where a variable's property was found last. An object's properties are
// set in its program's order, so objects of one program with as many
// properties set hold the same names at the same places: the place found
// for one holds for the next, and for the script's object beside it.
struct PropertySite {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const Program* in = nullptr;               // the running object's program
  const ScriptObjectData* script = nullptr;  // the script's own object
  std::size_t in_count = 0;                  // the properties each had then
  std::size_t script_count = 0;
  std::size_t index = kNone;  // kNone: neither had the name
  bool on_script = false;     // found on the script's object, not the running one
};

struct Expr {
  ExprKind kind;
  Shape shape = Shape::kGeneral;
  SourceRange range;
  std::string name;     // folded: variables, handlers, record labels
  std::string written;  // as written, for messages
  int slot = -1;        // kVariable: the handler's local slot for the name
  Value literal;
  BinaryOp op = BinaryOp::kAdd;
  TypeClass type = TypeClass::kText;
  ElementClass element = ElementClass::kItem;
  ElementClass span_element = ElementClass::kCharacter;
  Selector selector = Selector::kIndex;
  PropertyKind property = PropertyKind::kLength;
  bool alter_line_endings = true;
  bool administrator_privileges = false;  // refused when run
  std::vector<std::string> labels;
  std::vector<std::unique_ptr<Expr>> children;
  std::unique_ptr<Expr> receiver;          // kCall
  // kCall: the handler the call found last, for an object of `found_in`
  // (the same program finds the same handler again); whether it was the
  // script's own rather than the object's.
  mutable const Program* found_in = nullptr;
  mutable const struct Handler* found = nullptr;
  mutable bool found_on_script = false;
  mutable PropertySite property_site;  // kVariable, kMyVariable
  std::shared_ptr<Program> object;  // kScriptObject
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

enum class StmtKind {
  kSet,         // target, value
  kCopy,        // value, target
  kReturn,      // value (may be null)
  kIf,          // branches
  kRepeat,      // repeat, body and the parts of its form
  kExitRepeat,
  kTry,         // body, handler_body; error_variable, number_variable (may be empty)
  kError,       // value (message, may be null), number (may be null)
  kLog,         // value
  kExpression,  // value
  kGlobal,      // names
  kLocal,       // names
  kConsidering,  // attributes, body
  kTell,         // value: what is told (null: me), `it` in the body; a script object's body's calls go to it
  kTellApplication,  // value: the application, which is not to be had here
  kUnsupported,  // variable: the command; message: the error it raises
};

enum class RepeatKind { kForever, kTimes, kWhile, kUntil, kFromTo, kInList };

struct IfBranch {
  ExprPtr condition;  // null for the final else
  Block body;
};

struct Stmt {
  StmtKind kind;
  SourceRange range;
  ExprPtr target;
  ExprPtr value;
  ExprPtr number;  // error ... number; repeat ... by
  ExprPtr limit;   // repeat ... to
  RepeatKind repeat = RepeatKind::kForever;
  std::string variable;         // repeat with x; try's message variable
  std::string number_variable;  // try's number variable
  int slot = -1;                // the local slot of `variable`
  int number_slot = -1;         // the local slot of `number_variable`
  std::vector<std::string> names;
  std::vector<IfBranch> branches;
  std::vector<std::pair<TextAttribute, bool>> attributes;  // considered (true) or ignored
  std::string message;  // kUnsupported
  Block body;
  Block handler_body;
};

// Where a handler's parameters go among its locals, and how many locals it has.
struct LocalSlots {
  std::vector<int> parameters;
  std::size_t count = 0;
};

struct Handler {
  std::string name;     // folded
  std::string written;  // as written
  std::vector<std::string> parameters;  // folded
  std::vector<std::string> written_parameters;
  Block body;
  // Empty for positional parameters; else, for each parameter, the
  // preposition that introduces it ("of" for the direct one, in or of) or
  // the label it is given by.
  std::vector<std::string> labels;
  LocalSlots slots;
  // on run argv: the one parameter takes the whole list of arguments.
  bool takes_list = false;
};

struct Property {
  std::string name;  // folded
  ExprPtr initial;
};

// A script, or a script object within one.
struct Program {
  std::string written;  // a script object's name as written; empty for the script
  std::vector<Property> properties;
  std::vector<std::string> globals;  // declared at the top level: seen by every handler
  std::vector<Handler> handlers;
  Block run;  // the top-level statements, or the body of an explicit run handler
  std::vector<std::string> run_parameters;  // of an explicit run handler
  bool run_takes_list = false;
  LocalSlots run_slots;
};

}  // namespace vantrel::applescript
