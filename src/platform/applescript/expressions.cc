// Evaluating expressions.
#include "platform/applescript/elements.h"
#include "platform/applescript/interpreter.h"
#include "platform/applescript/operators.h"
#include "platform/applescript/shell.h"
#include "platform/applescript/stack_guard.h"

namespace vantrel::applescript {

std::string_view Script::JoinDelimiter() const {
  return delimiters_.empty() ? std::string_view() : std::string_view(delimiters_.front().str());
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

Result<Value> Script::EvaluateNode(const Expr& expr, Frame& frame) {
  switch (expr.kind) {
    case ExprKind::kLiteral:
      return expr.literal;
    case ExprKind::kVariable:
      return Lookup(frame, expr.name, expr.written);
    case ExprKind::kMyVariable: {
      if (auto property = properties_.find(expr.name); property != properties_.end()) return property->second;
      if (auto global = globals_.find(expr.name); global != globals_.end()) return global->second;
      return MakeError(kErrorUndefinedVariable, "The variable " + expr.written + " is not defined.");
    }
    case ExprKind::kAppleScript:
      return MakeError(kErrorCantGet, "Can’t get AppleScript.");
    case ExprKind::kList:
    case ExprKind::kRecord: {
      std::vector<Value> values;
      values.reserve(expr.children.size());
      for (const ExprPtr& child : expr.children) {
        ASSIGN_OR_RETURN(Value value, Evaluate(*child, frame));
        values.push_back(std::move(value));
      }
      if (expr.kind == ExprKind::kList) return MakeList(std::move(values));
      auto record = std::make_shared<RecordData>();
      record->labels = expr.labels;
      record->values = std::move(values);
      return Value(std::move(record));
    }
    case ExprKind::kNegate: {
      ASSIGN_OR_RETURN(const Value operand, Evaluate(*expr.children[0], frame));
      ASSIGN_OR_RETURN(const Value number, CoerceToNumber(operand));
      if (const Integer* integer = number.integer()) return NumberFromInteger(-*integer);
      return Value(-*number.real());
    }
    case ExprKind::kNot: {
      ASSIGN_OR_RETURN(const Value operand, Evaluate(*expr.children[0], frame));
      ASSIGN_OR_RETURN(const bool holds, CoerceToBoolean(operand));
      return Value(!holds);
    }
    case ExprKind::kAnd:
    case ExprKind::kOr: {
      // The right side is evaluated only when the left does not decide.
      ASSIGN_OR_RETURN(const Value left, Evaluate(*expr.children[0], frame));
      ASSIGN_OR_RETURN(const bool first, CoerceToBoolean(left));
      if (first == (expr.kind == ExprKind::kOr)) return Value(first);
      ASSIGN_OR_RETURN(const Value right, Evaluate(*expr.children[1], frame));
      ASSIGN_OR_RETURN(const bool second, CoerceToBoolean(right));
      return Value(second);
    }
    case ExprKind::kBinary: {
      ASSIGN_OR_RETURN(const Value left, Evaluate(*expr.children[0], frame));
      ASSIGN_OR_RETURN(const Value right, Evaluate(*expr.children[1], frame));
      return ApplyBinary(expr.op, left, right, JoinDelimiter());
    }
    case ExprKind::kCoerce: {
      ASSIGN_OR_RETURN(const Value value, Evaluate(*expr.children[0], frame));
      return Coerce(value, expr.type, JoinDelimiter());
    }
    case ExprKind::kCall: {
      ASSIGN_OR_RETURN(std::optional<Value> value, EvaluateCall(expr, frame));
      if (!value) return MakeError(kErrorNoResult, "No result was returned from some part of this expression.");
      return std::move(*value);
    }
    case ExprKind::kElement:
      return EvaluateElement(expr, frame);
    case ExprKind::kProperty:
      return EvaluateProperty(expr, frame);
    case ExprKind::kOffset: {
      ASSIGN_OR_RETURN(const Value needle, Evaluate(*expr.children[0], frame));
      ASSIGN_OR_RETURN(const Value haystack, Evaluate(*expr.children[1], frame));
      return OffsetOf(needle, haystack);
    }
    case ExprKind::kShellScript: {
      ASSIGN_OR_RETURN(const Value command_value, Evaluate(*expr.children[0], frame));
      ASSIGN_OR_RETURN(const Text command, CoerceToText(command_value, JoinDelimiter()));
      ASSIGN_OR_RETURN(Text output,
                       DoShellScript(command.str(), expr.alter_line_endings ? LineEndings::kAlter : LineEndings::kKeep));
      return Value(std::move(output));
    }
  }
  return MakeError(kErrorDefault, "Unknown expression.");
}

Result<std::optional<Value>> Script::EvaluateCall(const Expr& call, Frame& frame) {
  std::vector<Value> arguments;
  arguments.reserve(call.children.size());
  for (const ExprPtr& child : call.children) {
    ASSIGN_OR_RETURN(Value argument, Evaluate(*child, frame));
    arguments.push_back(std::move(argument));
  }
  Result<std::optional<Value>> result = CallHandler(call.written, std::move(arguments));
  if (!result.ok() && !result.error().range) result.error().range = call.range;
  return result;
}

Result<Value> Script::EvaluateElement(const Expr& expr, Frame& frame) {
  ASSIGN_OR_RETURN(const Value container, Evaluate(*expr.children[0], frame));
  std::vector<Value> indexes;
  for (std::size_t i = 1; i < expr.children.size(); ++i) {
    ASSIGN_OR_RETURN(Value index, Evaluate(*expr.children[i], frame));
    indexes.push_back(std::move(index));
  }
  return GetElement(container, expr.element, expr.selector, indexes, delimiters_);
}

Result<Value> Script::EvaluateProperty(const Expr& expr, Frame& frame) {
  if (expr.property == PropertyKind::kTextItemDelimiters) {
    if (expr.children[0]->kind != ExprKind::kAppleScript) {
      ASSIGN_OR_RETURN(const Value owner, Evaluate(*expr.children[0], frame));
      return MakeError(kErrorCantGet, "Can’t get text item delimiters of " + SourceForm(owner) + ".");
    }
    std::vector<Value> delimiters(delimiters_.begin(), delimiters_.end());
    return MakeList(std::move(delimiters));
  }
  ASSIGN_OR_RETURN(const Value owner, Evaluate(*expr.children[0], frame));
  if (expr.property == PropertyKind::kField) return GetField(owner, expr.name, expr.written);
  return GetProperty(owner, expr.property);
}

}  // namespace vantrel::applescript
