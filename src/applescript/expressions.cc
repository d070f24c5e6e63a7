// Evaluating expressions.
#include <algorithm>
#include <array>
#include <span>

#include "applescript/elements.h"
#include "applescript/interpreter.h"
#include "applescript/operators.h"
#include "applescript/shell.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {
namespace {

[[gnu::noinline]] ScriptError NoResult() {
  return MakeError(kErrorNoResult, "No result was returned from some part of this expression.");
}

}  // namespace

std::string_view Script::JoinDelimiter() const {
  return delimiters_.empty() ? std::string_view() : std::string_view(delimiters_.front().str());
}

const Value* Script::Leaf(const Expr& expr, Frame& frame) {
  if (expr.kind == ExprKind::kLiteral) return &expr.literal;
  if (expr.kind == ExprKind::kVariable) {
    if (const Value* local = SetLocal(frame, expr)) return local;
    return VariableWhere(frame, expr);
  }
  if (expr.shape == Shape::kItemOfVariable) {
    const Value* container = Leaf(*expr.children[0], frame);
    const Value* index = Leaf(*expr.children[1], frame);
    if (container == nullptr || index == nullptr || !container->list() || !index->integer()) return nullptr;
    const std::vector<Value>& items = (*container->list())->items;
    const std::optional<std::size_t> at = ResolveIndex(*index->integer(), items.size());
    return at ? &items[*at] : nullptr;
  }
  return nullptr;
}

// An error takes the range of the innermost expression that raised it.
Result<Value> Script::Evaluate(const Expr& expr, Frame& frame) {
  if (StackNearlyExhausted()) {
    ScriptError error = MakeError(kErrorStackOverflow, "Stack overflow.");
    error.range = expr.range;
    return error;
  }
  Result<Value> result = EvaluateNode(expr, frame);
  if (!result.ok() && !result.error().range) result.error().range = expr.range;
  return result;
}

// Only what must stay on the stack while the operands are evaluated lives in
// this frame: the recursion of deep expressions and of handler calls passes
// through it, and the work on the operands' values is done in Apply.
Result<Value> Script::EvaluateNode(const Expr& expr, Frame& frame) {
  switch (expr.kind) {
    case ExprKind::kLiteral: return expr.literal;
    case ExprKind::kVariable: return Lookup(frame, expr);
    case ExprKind::kMyVariable: {
      if (const Value* property = FindProperty(frame, expr.name, &expr.property_site)) return *property;
      if (auto global = globals_.find(expr.name); global != globals_.end()) return global->second;
      return MakeError(kErrorUndefinedVariable, "The variable " + expr.written + " is not defined.");
    }
    case ExprKind::kMe: return Value(*frame.me);
    case ExprKind::kIt: return frame.it ? *frame.it : Value(*frame.me);
    case ExprKind::kScriptObject: return MakeScriptObject(*expr.object, &frame);
    case ExprKind::kAnd:
    case ExprKind::kOr: return EvaluateLogical(expr, frame);
    case ExprKind::kBinary:
      if (!frame.references.empty() && (expr.op == BinaryOp::kEqual || expr.op == BinaryOp::kNotEqual)) {
        if (std::optional<Result<Value>> compared = CompareReferences(expr, frame)) return std::move(*compared);
      }
      break;
    case ExprKind::kCall: {
      Result<std::optional<Value>> value = EvaluateCall(expr, frame);
      if (!value.ok()) return std::move(value.error());
      if (!value.value()) return NoResult();
      return std::move(*value.value());
    }
    case ExprKind::kProperty: {
      // The delimiters' owner, AppleScript, is no value to evaluate.
      if (expr.property == PropertyKind::kTextItemDelimiters && expr.children[0]->kind == ExprKind::kAppleScript) {
        return MakeList(std::vector<Value>(delimiters_.begin(), delimiters_.end()));
      }
      // Counting the elements of a text needs no list of them.
      const Expr& owner = *expr.children[0];
      if (expr.property == PropertyKind::kLength && owner.kind == ExprKind::kElement &&
          owner.selector == Selector::kEvery) {
        ASSIGN_OR_RETURN(const Value container, Evaluate(*owner.children[0], frame));
        return CountElements(container, owner.element, delimiters_, rules_);
      }
      break;
    }
    case ExprKind::kElement:
      if (expr.shape == Shape::kItemOfVariable) {
        if (const Value* item = Leaf(expr, frame)) return *item;
      }
      // An element of what a local holds is read where it lies, without a
      // copy of the container: the indexes cannot change the locals.
      if (expr.selector != Selector::kSpan && expr.children[0]->kind == ExprKind::kVariable &&
          expr.children.size() <= 3) {
        if (const Value* container = SetLocal(frame, *expr.children[0])) return EvaluateElementOf(*container, expr, frame);
      }
      break;
    default: break;
  }
  if (expr.shape == Shape::kReadsLeaves) {
    // Nothing runs between reading one operand and the next, so each stays
    // where it lies: no copy, no count of references.
    std::array<const Value*, 3> where{};
    bool found = true;
    for (std::size_t i = 0; i < expr.children.size() && found; ++i) {
      where[i] = Leaf(*expr.children[i], frame);
      found = where[i] != nullptr;
    }
    if (found) return ApplyReading(expr, std::span<const Value* const>(where.data(), expr.children.size()));
  }
  // Most nodes have few operands: theirs stay on the stack.
  std::array<Value, 3> few;
  std::vector<Value> many(expr.children.size() > few.size() ? expr.children.size() : 0);
  const std::span<Value> operands = many.empty() ? std::span<Value>(few.data(), expr.children.size())
                                                 : std::span<Value>(many);
  for (std::size_t i = 0; i < expr.children.size(); ++i) {
    if (const Value* leaf = Leaf(*expr.children[i], frame)) {
      operands[i] = *leaf;
      continue;
    }
    ASSIGN_OR_RETURN(operands[i], Evaluate(*expr.children[i], frame));
  }
  return Apply(expr, operands);
}

Result<Value> Script::EvaluateElementOf(const Value& container, const Expr& expr, Frame& frame) {
  // One index that lies somewhere already (character 1 of w) is read there.
  if (expr.children.size() == 2) {
    if (const Value* leaf = Leaf(*expr.children[1], frame)) {
      return GetElement(container, expr.element, expr.selector, std::span<const Value>(leaf, 1), delimiters_, rules_);
    }
  }
  std::array<Value, 2> indexes;
  for (std::size_t i = 1; i < expr.children.size(); ++i) {
    if (const Value* leaf = Leaf(*expr.children[i], frame)) {
      indexes[i - 1] = *leaf;
      continue;
    }
    ASSIGN_OR_RETURN(indexes[i - 1], Evaluate(*expr.children[i], frame));
  }
  return GetElement(container, expr.element, expr.selector,
                    std::span<const Value>(indexes.data(), expr.children.size() - 1), delimiters_, rules_);
}

// The right side is evaluated only when the left does not decide.
Result<Value> Script::EvaluateLogical(const Expr& expr, Frame& frame) {
  ASSIGN_OR_RETURN(const Value left, Evaluate(*expr.children[0], frame));
  ASSIGN_OR_RETURN(const bool first, CoerceToBoolean(left));
  if (first == (expr.kind == ExprKind::kOr)) return Value(first);
  ASSIGN_OR_RETURN(const Value right, Evaluate(*expr.children[1], frame));
  ASSIGN_OR_RETURN(const bool second, CoerceToBoolean(right));
  return Value(second);
}

Result<Value> Script::Apply(const Expr& expr, std::span<Value> operands) {
  switch (expr.kind) {
    case ExprKind::kList:
      return MakeList(std::vector<Value>(std::make_move_iterator(operands.begin()), std::make_move_iterator(operands.end())));
    case ExprKind::kRecord: {
      auto record = std::make_shared<RecordData>();
      record->labels = expr.labels;
      record->values.assign(std::make_move_iterator(operands.begin()), std::make_move_iterator(operands.end()));
      return Value(std::move(record));
    }
    case ExprKind::kBinary: return ApplyBinary(expr.op, std::move(operands[0]), operands[1], JoinDelimiter(), rules_);
    case ExprKind::kCommand:
      if (expr.name == "run script") {
        return RunScript(CommandArguments(expr.labels, std::vector<Value>(std::make_move_iterator(operands.begin()),
                                                                          std::make_move_iterator(operands.end()))));
      }
      return additions_.Run(expr.name, CommandArguments(expr.labels, std::vector<Value>(std::make_move_iterator(operands.begin()),
                                                                                        std::make_move_iterator(operands.end()))));
    case ExprKind::kShellScript: {
      if (!additions_.MayReachOutside()) return NotAllowed("do shell script");
      ASSIGN_OR_RETURN(const Text command, CoerceToText(operands[0], JoinDelimiter()));
      ASSIGN_OR_RETURN(Text output,
                       DoShellScript(std::string(command.str()),
                                     {.line_endings = expr.alter_line_endings ? LineEndings::kAlter : LineEndings::kKeep,
                                      .privileges = expr.administrator_privileges ? Privileges::kAdministrator
                                                                                  : Privileges::kUser,
                                      .stop = options_.children_stop}));
      return Value(std::move(output));
    }
    default: break;
  }
  std::array<const Value*, 3> where{};
  for (std::size_t i = 0; i < operands.size() && i < where.size(); ++i) where[i] = &operands[i];
  return ApplyReading(expr, std::span<const Value* const>(where.data(), std::min(operands.size(), where.size())));
}

Result<Value> Script::ApplyReading(const Expr& expr, std::span<const Value* const> operands) {
  switch (expr.kind) {
    case ExprKind::kNegate: {
      ASSIGN_OR_RETURN(const Value number, CoerceToNumber(*operands[0]));
      if (const Integer* integer = number.integer()) return NumberFromInteger(-*integer);
      return Value(-*number.real());
    }
    case ExprKind::kNot: {
      ASSIGN_OR_RETURN(const bool holds, CoerceToBoolean(*operands[0]));
      return Value(!holds);
    }
    case ExprKind::kBinary:
      return ApplyBinaryReading(expr.op, *operands[0], *operands[1], JoinDelimiter(), rules_);
    case ExprKind::kCoerce: return Coerce(*operands[0], expr.type, JoinDelimiter());
    case ExprKind::kElement: {
      std::array<Value, 2> indexes;
      for (std::size_t i = 1; i < operands.size(); ++i) indexes[i - 1] = *operands[i];
      if (expr.selector == Selector::kSpan) return GetTextSpan(*operands[0], expr.span_element, indexes[0], indexes[1]);
      return GetElement(*operands[0], expr.element, expr.selector,
                        std::span<const Value>(indexes.data(), operands.size() - 1), delimiters_, rules_);
    }
    case ExprKind::kProperty:
      if (expr.property == PropertyKind::kField) return GetField(*operands[0], expr.name, expr.written);
      if (expr.property == PropertyKind::kTextItemDelimiters) {
        return MakeError(kErrorCantGet, "Can’t get text item delimiters of " + SourceForm(*operands[0]) + ".");
      }
      return GetProperty(*operands[0], expr.property);
    case ExprKind::kOffset: return OffsetOf(*operands[0], *operands[1], rules_);
    case ExprKind::kFilter: return FilterRefused(*operands[0], expr.element, expr.written);
    default: return MakeError(kErrorCantGet, "Can’t get AppleScript.");
  }
}

// A call goes to its receiver when it names one, else to the object a tell
// block talks to, else to the object whose handler runs.
Result<std::optional<Value>> Script::EvaluateCall(const Expr& call, Frame& frame) {
  // The receiver's value holds its object while the handler runs.
  Value receiver;
  const ScriptObject* target = frame.tell ? &frame.tell : frame.me;
  if (call.receiver) {
    ASSIGN_OR_RETURN(receiver, Evaluate(*call.receiver, frame));
    target = receiver.script();
    if (target == nullptr) {
      ScriptError error = MakeError(kErrorUnknownMessage, SourceForm(receiver) + " doesn’t understand the “" +
                                                              call.written + "” message.");
      error.range = call.range;
      return error;
    }
  }
  if (std::optional<Result<std::optional<Value>>> direct = CallDirect(call, *target, frame)) {
    if (!direct->ok() && !direct->error().range) direct->error().range = call.range;
    return std::move(*direct);
  }
  std::vector<Value> arguments;
  arguments.reserve(call.children.size());
  for (const ExprPtr& child : call.children) {
    ASSIGN_OR_RETURN(Value argument, Evaluate(*child, frame));
    arguments.push_back(std::move(argument));
  }
  Result<std::optional<Value>> result = CallOn(*target, call.name, call.written, std::move(arguments), call.labels);
  if (!result.ok() && !result.error().range) result.error().range = call.range;
  return result;
}

}  // namespace vantrel::applescript
