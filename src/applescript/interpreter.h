// The evaluator: a compiled script with its state, running its handlers.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "applescript/ast.h"
#include "applescript/locals.h"
#include "applescript/run_options.h"
#include "applescript/script_error.h"
#include "applescript/standard_additions.h"
#include "applescript/value.h"

namespace vantrel::applescript {

class Script {
 public:
  // Parses the source (well-formed UTF-8) and sets the properties in order,
  // under the options that hold for every later run too.
  static Result<std::unique_ptr<Script>> Compile(std::string source, RunOptions options = {});

  // Calls the handler `name` (any case) with positional arguments. The value
  // is the handler's result: what it returned, else the result of the last
  // statement it ran; nullopt when there is none.
  Result<std::optional<Value>> CallHandler(std::string_view name, std::vector<Value> arguments);
  // Runs the run handler: the top-level statements or `on run`, which takes
  // `parameters` by position (on run {a, b}) or as one list (on run argv).
  Result<std::optional<Value>> Run(std::vector<Value> parameters = {});

  const std::string& source() const { return source_; }

 private:
  // repeat with w in l makes w a reference to an item of l: its value for
  // nearly every use, but `w = x` compares the reference, never equal to a
  // plain value, and `set contents of w to x` changes the item.
  struct LoopReference {
    int slot = -1;    // the loop variable's
    Value container;  // the list or text looped over
    std::size_t index = 0;
  };

  // The names a handler's `global` and `local` statements have declared so
  // far. Most handlers declare none, and their frames hold none.
  struct Declarations {
    std::set<std::string> globals;
    std::set<std::string> locals;
  };

  // One handler's activation.
  struct Frame {
    // Whose handler this is: its properties, its handlers first. The caller
    // holds the object for as long as the frame lives, so no count is taken.
    const ScriptObject* me = nullptr;
    ScriptObject tell;  // the script object a tell block talks to, if any
    std::optional<Value> it;  // what a tell block talks to, script object or any value
    Locals locals;  // by the slots of the handler's names
    std::unique_ptr<Declarations> declared;    // null until a declaration runs
    std::optional<Value> result;  // of the last statement run
    // When not -1: the result is what this local holds now. An append in
    // place leaves it so, rather than a second hold on the text, which would
    // make the next append copy it; the local's next change takes the copy.
    int result_slot = -1;
    std::vector<LoopReference> references;  // the loop variables that hold one now

    bool DeclaresLocal(const std::string& name) const { return declared && declared->locals.count(name) != 0; }
    bool DeclaresGlobal(const std::string& name) const { return declared && declared->globals.count(name) != 0; }
  };

  // How a statement ended. The error is kept on the heap for the same reason
  // as a Result's. A return leaves its value as the frame's result, so that
  // it is not moved again at every block it leaves.
  struct Flow {
    enum class Kind { kNormal, kReturn, kExitRepeat, kError };
    Kind kind = Kind::kNormal;
    std::unique_ptr<ScriptError> error;  // kError
    Flow() = default;
    Flow(ScriptError e) : kind(Kind::kError), error(std::make_unique<ScriptError>(std::move(e))) {}
    static Flow Return() {
      Flow flow;
      flow.kind = Kind::kReturn;
      return flow;
    }
  };

  Script(std::string source, Program program);

  Result<std::optional<Value>> Invoke(const Block& body, const LocalSlots& slots, std::vector<Value> arguments,
                                      const ScriptObject& me);
  // Runs `body` in `frame`, whose locals hold the arguments already.
  Result<std::optional<Value>> RunFrame(const Block& body, Frame& frame);
  // The handler `folded` of `target`, else of the script, with the object
  // it belongs to; null when neither has it.
  const Handler* FindHandlerOf(const ScriptObject& target, std::string_view folded,
                               const ScriptObject** owner) const;
  // A call by position of a handler that takes its parameters by position:
  // the arguments go straight into the new frame's locals. nullopt when the
  // call has another form.
  std::optional<Result<std::optional<Value>>> CallDirect(const Expr& call, const ScriptObject& target, Frame& frame);
  // The handler `folded` (written `name`) of `target`, else of the script
  // (every script object's parent); error -1708 when neither has it.
  // `labels` name the arguments of a call by label (empty for one by
  // position), as a handler's labels name its parameters.
  Result<std::optional<Value>> CallOn(const ScriptObject& target, std::string_view folded, std::string_view name,
                                      std::vector<Value> arguments, const std::vector<std::string>& labels);
  // A new script object with its properties set in order, from the locals
  // of `enclosing` when a handler makes it.
  Result<Value> MakeScriptObject(const Program& program, const Frame* enclosing);
  std::optional<ScriptError> SetProperties(const ScriptObject& object, const Frame* enclosing);
  // The property `name` of the running handler's object, else of the script; null when neither has it.
  // `site`, when given, remembers where it was found for the next look.
  Value* FindProperty(const Frame& frame, std::string_view name, PropertySite* site = nullptr) const;

  // Statements (interpreter.cc, statements.cc).
  Flow ExecuteBlock(const Block& block, Frame& frame);
  Flow ExecuteStatement(const Stmt& statement, Frame& frame);
  Flow ExecuteIf(const Stmt& statement, Frame& frame);
  Flow ExecuteRepeat(const Stmt& statement, Frame& frame);
  Flow ExecuteRepeatFromTo(const Stmt& statement, Frame& frame);
  Flow ExecuteRepeatInList(const Stmt& statement, Frame& frame);
  Flow ExecuteTry(const Stmt& statement, Frame& frame);
  Flow ExecuteError(const Stmt& statement, Frame& frame);
  Flow ExecuteConsidering(const Stmt& statement, Frame& frame);
  Flow ExecuteTell(const Stmt& statement, Frame& frame);
  // set s to s & … for a local: the pieces go onto the value where it lies
  // (nothing else holds it), so that building a text or list in a loop is
  // linear. nullopt when the statement has another form.
  std::optional<Flow> AppendInPlace(const Stmt& statement, Frame& frame);
  std::optional<Flow> AppendToShared(const Expr& target, const Expr& chain, const Expr& head, Frame& frame);
  std::optional<ScriptError> JoinPieces(const Expr& node, const Expr& head, Frame& frame, Text* tail);
  // Runs a loop body once: nullopt to go on, else how the loop ends (an exit
  // repeat ends it normally).
  std::optional<Flow> LoopBody(const Block& body, Frame& frame);

  // Variables.
  Result<Value> Lookup(Frame& frame, const Expr& variable);
  // Where the value of `variable` lies: a local, a global or a property;
  // null when it is not defined.
  Value* VariableWhere(Frame& frame, const Expr& variable);
  // The value of the local `variable` names, where it lies; null when the
  // running handler has not set it.
  const Value* SetLocal(const Frame& frame, const Expr& variable) const;
  // `slot` is the name's local slot in the running handler. A loop reference
  // the variable held ends.
  void SetVariable(Frame& frame, int slot, const std::string& name, Value&& value, PropertySite* site = nullptr);
  // The same, the reference kept: the loop that made it sets the next item.
  void StoreVariable(Frame& frame, int slot, const std::string& name, Value&& value, PropertySite* site = nullptr);
  bool IsGlobal(const Frame& frame, const std::string& name) const;
  // Whether setting `variable` sets its local, rather than a global or a property.
  bool SetsLocal(const Frame& frame, const Expr& variable) const;
  // The reference the local `variable` holds, or null when it holds a value.
  static const LoopReference* ReferenceIn(const Frame& frame, const Expr& variable);
  static void Dereference(Frame& frame, int slot);
  // w = x where w or x holds a reference; nullopt when neither does.
  [[gnu::noinline]] std::optional<Result<Value>> CompareReferences(const Expr& expr, Frame& frame);
  std::optional<ScriptError> Assign(const Expr& target, Value&& value, Frame& frame);
  std::optional<ScriptError> AssignElement(const Expr& target, Value&& value, Frame& frame);
  std::optional<ScriptError> SetDelimiters(const Value& value);

  // Expressions (expressions.cc).
  Result<Value> Evaluate(const Expr& expr, Frame& frame);
  // A literal's value, or a local's where it lies when it is set: the
  // commonest operands, read without a call and a result of their own. Null
  // for any other node.
  const Value* Leaf(const Expr& expr, Frame& frame);
  Result<Value> EvaluateNode(const Expr& expr, Frame& frame);
  Result<std::optional<Value>> EvaluateCall(const Expr& call, Frame& frame);
  [[gnu::noinline]] Result<Value> EvaluateLogical(const Expr& expr, Frame& frame);
  // An element (kElement, not a span) of `container`.
  [[gnu::noinline]] Result<Value> EvaluateElementOf(const Value& container, const Expr& expr, Frame& frame);
  // What an expression makes of its operands' values; never recurses.
  [[gnu::noinline]] Result<Value> Apply(const Expr& expr, std::span<Value> operands);
  // The same for the nodes that only read their operands (at most three).
  [[gnu::noinline]] Result<Value> ApplyReading(const Expr& expr, std::span<const Value* const> operands);
  std::string_view JoinDelimiter() const;
  // run script "3 + 4" with parameters {…}: the text compiled as a script of
  // its own, under this one's options, and run.
  [[gnu::noinline]] Result<Value> RunScript(const CommandArguments& arguments);

  std::string source_;
  Program program_;
  // Scripts that run script compiled and whose script objects this one may
  // still hold: their handlers live in those scripts, which go last.
  std::vector<std::unique_ptr<Script>> kept_scripts_;
  // Declared before every value that may hold an object, so that it goes
  // after them.
  ScriptObjects objects_;
  // The script itself as an object: its properties, and the parent of
  // every script object in it.
  ScriptObject self_;
  std::unordered_map<std::string, Value> globals_;
  std::set<std::string> program_globals_;
  // AppleScript's text item delimiters: one setting for the whole script.
  std::vector<Text> delimiters_{Text()};
  // What text comparisons consider now: considering and ignoring blocks
  // change it for as long as they run, handlers they call included.
  TextRules rules_;
  RunOptions options_;
  StandardAdditions additions_{options_};
};

}  // namespace vantrel::applescript
