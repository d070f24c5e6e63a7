#include "applescript/operators.h"

#include <cmath>
#include <memory>

namespace vantrel::applescript {
namespace {

double AsDouble(const Value& number) {
  return number.integer() ? static_cast<double>(*number.integer()) : *number.real();
}

ScriptError TooLarge() { return MakeError(kErrorNumberTooLarge, "The result of a numeric operation was too large."); }

Result<Value> Real(double value) {
  if (!std::isfinite(value)) return TooLarge();
  return Value(value);
}

Result<Value> Concatenate(Value left, const Value& right, std::string_view delimiter) {
  if (Text* text = left.text()) {
    ASSIGN_OR_RETURN(const Text tail, CoerceToText(right, delimiter));
    text->Append(tail);
    return left;
  }
  if (left.record() && right.record()) {
    // Fields of the left record win over fields of the same label on the right.
    auto merged = std::make_shared<RecordData>(**left.record());
    const RecordData& extra = **right.record();
    for (std::size_t i = 0; i < extra.labels.size(); ++i) {
      bool present = false;
      for (const std::string& label : merged->labels) present = present || FoldCase(label) == FoldCase(extra.labels[i]);
      if (!present) {
        merged->labels.push_back(extra.labels[i]);
        merged->values.push_back(extra.values[i]);
      }
    }
    return Value(std::move(merged));
  }
  std::vector<Value> items;
  if (const List* list = left.list(); list && list->use_count() == 1) {
    // Nothing else holds this list: it grows where it is.
    items = std::move((*list)->items);
  } else if (list) {
    items = (*list)->items;
  } else if (const Record* record = left.record()) {
    items = (*record)->values;
  } else {
    items.push_back(left);
  }
  if (const List* list = right.list()) {
    items.insert(items.end(), (*list)->items.begin(), (*list)->items.end());
  } else {
    items.push_back(right);
  }
  return MakeList(std::move(items));
}

// A date and a number of seconds make a date; two dates, the seconds between.
Result<Value> DateArithmetic(BinaryOp op, const Value& left, const Value& right) {
  const Date* date = left.date() ? left.date() : right.date();
  if (op == BinaryOp::kSubtract && left.date() && right.date()) {
    return NumberFromInteger(static_cast<Integer>(left.date()->seconds - right.date()->seconds));
  }
  if (op != BinaryOp::kAdd && !(op == BinaryOp::kSubtract && left.date())) return CantMakeError(left.date() ? left : right, "number");
  Result<Value> seconds = CoerceToNumber(left.date() ? right : left);
  if (!seconds.ok()) return std::move(seconds.error());
  const double amount = AsDouble(seconds.value());
  return Value(Date{date->seconds + (op == BinaryOp::kSubtract ? -amount : amount)});
}

Result<Value> Arithmetic(BinaryOp op, const Value& left_value, const Value& right_value) {
  if (left_value.date() || right_value.date()) return DateArithmetic(op, left_value, right_value);
  ASSIGN_OR_RETURN(const Value left, CoerceToNumber(left_value));
  ASSIGN_OR_RETURN(const Value right, CoerceToNumber(right_value));
  const bool integers = left.integer() && right.integer();
  const double x = AsDouble(left);
  const double y = AsDouble(right);
  if ((op == BinaryOp::kDivide || op == BinaryOp::kDiv || op == BinaryOp::kMod) && y == 0) {
    return MakeError(kErrorDivideByZero, "Can’t divide " + SourceForm(left) + " by zero.");
  }
  switch (op) {
    case BinaryOp::kAdd:
      if (integers) return NumberFromInteger(*left.integer() + *right.integer());
      return Real(x + y);
    case BinaryOp::kSubtract:
      if (integers) return NumberFromInteger(*left.integer() - *right.integer());
      return Real(x - y);
    case BinaryOp::kMultiply:
      if (integers) return NumberFromInteger(*left.integer() * *right.integer());
      return Real(x * y);
    case BinaryOp::kDivide: return Real(x / y);
    case BinaryOp::kDiv: {
      if (integers) return NumberFromInteger(*left.integer() / *right.integer());
      const double quotient = std::trunc(x / y);
      if (!std::isfinite(quotient)) return TooLarge();
      if (std::fabs(quotient) > static_cast<double>(kMaxInteger)) return Value(quotient);
      return Value(static_cast<Integer>(quotient));
    }
    case BinaryOp::kMod:
      // The remainder takes the sign of the dividend, as C's does.
      if (integers) return Value(*left.integer() % *right.integer());
      return Real(std::fmod(x, y));
    case BinaryOp::kPower: return Real(std::pow(x, y));
    default: return TooLarge();
  }
}

// -1, 0 or 1; the right side is made the left side's kind.
Result<int> Compare(const Value& left, const Value& right, const TextRules& rules) {
  if (left.IsNumber()) {
    ASSIGN_OR_RETURN(const Value number, CoerceToNumber(right));
    if (left.integer() && number.integer())
      return *left.integer() < *number.integer() ? -1 : *left.integer() > *number.integer();
    const double x = AsDouble(left);
    const double y = AsDouble(number);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (const Text* text = left.text()) {
    ASSIGN_OR_RETURN(const Text other, CoerceToText(right, ""));
    return CompareText(text->str(), other.str(), rules);
  }
  if (const Date* date = left.date()) {
    if (!right.date()) return CantMakeError(right, "date");
    return date->seconds < right.date()->seconds ? -1 : date->seconds > right.date()->seconds;
  }
  return CantMakeError(left, "number, date or text");
}

// True when the items of `part` follow one another in `whole` from `at` on.
bool HasSublistAt(const std::vector<Value>& whole, const std::vector<Value>& part, std::size_t at,
                  const TextRules& rules) {
  for (std::size_t k = 0; k < part.size(); ++k) {
    if (!ValuesEqual(whole[at + k], part[k], rules)) return false;
  }
  return true;
}

enum class Where { kAnywhere, kStart, kEnd };

Result<bool> Contains(const Value& container, const Value& part, Where where, const TextRules& rules) {
  if (const List* list = container.list()) {
    const std::vector<Value>& items = (*list)->items;
    const List* sublist = part.list();
    const std::vector<Value> single{part};
    const std::vector<Value>& wanted = sublist ? (*sublist)->items : single;
    if (wanted.size() > items.size()) return false;
    const std::size_t last = items.size() - wanted.size();
    if (where == Where::kStart) return HasSublistAt(items, wanted, 0, rules);
    if (where == Where::kEnd) return HasSublistAt(items, wanted, last, rules);
    for (std::size_t at = 0; at <= last; ++at) {
      if (HasSublistAt(items, wanted, at, rules)) return true;
    }
    return false;
  }
  if (const Record* record = container.record()) {
    const Record* wanted = part.record();
    if (wanted == nullptr || where != Where::kAnywhere) return CantMakeError(part, "record");
    for (std::size_t i = 0; i < (*wanted)->labels.size(); ++i) {
      const std::string label = FoldCase((*wanted)->labels[i]);
      bool found = false;
      for (std::size_t k = 0; k < (*record)->labels.size() && !found; ++k) {
        found = FoldCase((*record)->labels[k]) == label && ValuesEqual((*record)->values[k], (*wanted)->values[i], rules);
      }
      if (!found) return false;
    }
    return true;
  }
  ASSIGN_OR_RETURN(const Text whole, CoerceToText(container, ""));
  ASSIGN_OR_RETURN(const Text piece, CoerceToText(part, ""));
  if (where != Where::kAnywhere) {
    if (std::optional<bool> edge = EdgeMatch(whole.str(), piece.str(), where == Where::kEnd, rules)) return *edge;
  }
  const TextKey haystack_key(whole.str(), rules);
  const TextKey needle_key(piece.str(), rules);
  const std::string& haystack = haystack_key.key();
  const std::string& needle = needle_key.key();
  if (needle.size() > haystack.size()) return false;
  if (where == Where::kStart) return haystack.compare(0, needle.size(), needle) == 0;
  if (where == Where::kEnd) return haystack.compare(haystack.size() - needle.size(), needle.size(), needle) == 0;
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

Result<Value> ApplyBinary(BinaryOp op, Value left, const Value& right, std::string_view delimiter,
                          const TextRules& rules) {
  if (op == BinaryOp::kConcatenate) return Concatenate(std::move(left), right, delimiter);
  return ApplyBinaryReading(op, left, right, delimiter, rules);
}

Result<Value> ApplyBinaryReading(BinaryOp op, const Value& left, const Value& right, std::string_view delimiter,
                                 const TextRules& rules) {
  // Two integers, the commonest operands of loops and counts, need no
  // coercion; AppleScript's integers are small enough that none of these
  // overflows.
  if (const Integer* a = left.integer(); a != nullptr && right.integer() != nullptr) {
    const Integer b = *right.integer();
    switch (op) {
      case BinaryOp::kAdd: return NumberFromInteger(*a + b);
      case BinaryOp::kSubtract: return NumberFromInteger(*a - b);
      case BinaryOp::kMultiply: return NumberFromInteger(*a * b);
      case BinaryOp::kEqual: return Value(*a == b);
      case BinaryOp::kNotEqual: return Value(*a != b);
      case BinaryOp::kLess: return Value(*a < b);
      case BinaryOp::kLessOrEqual: return Value(*a <= b);
      case BinaryOp::kGreater: return Value(*a > b);
      case BinaryOp::kGreaterOrEqual: return Value(*a >= b);
      default: break;
    }
  }
  switch (op) {
    case BinaryOp::kConcatenate: return Concatenate(left, right, delimiter);
    case BinaryOp::kAdd:
    case BinaryOp::kSubtract:
    case BinaryOp::kMultiply:
    case BinaryOp::kDivide:
    case BinaryOp::kDiv:
    case BinaryOp::kMod:
    case BinaryOp::kPower: return Arithmetic(op, left, right);
    case BinaryOp::kEqual: return Value(ValuesEqual(left, right, rules));
    case BinaryOp::kNotEqual: return Value(!ValuesEqual(left, right, rules));
    case BinaryOp::kLess:
    case BinaryOp::kLessOrEqual:
    case BinaryOp::kGreater:
    case BinaryOp::kGreaterOrEqual: {
      ASSIGN_OR_RETURN(const int order, Compare(left, right, rules));
      if (op == BinaryOp::kLess) return Value(order < 0);
      if (op == BinaryOp::kLessOrEqual) return Value(order <= 0);
      if (op == BinaryOp::kGreater) return Value(order > 0);
      return Value(order >= 0);
    }
    case BinaryOp::kContains:
    case BinaryOp::kDoesNotContain:
    case BinaryOp::kIsIn:
    case BinaryOp::kIsNotIn: {
      const bool reversed = op == BinaryOp::kIsIn || op == BinaryOp::kIsNotIn;
      ASSIGN_OR_RETURN(const bool found, Contains(reversed ? right : left, reversed ? left : right, Where::kAnywhere, rules));
      return Value(op == BinaryOp::kContains || op == BinaryOp::kIsIn ? found : !found);
    }
    case BinaryOp::kBeginsWith:
    case BinaryOp::kEndsWith: {
      ASSIGN_OR_RETURN(const bool found,
                       Contains(left, right, op == BinaryOp::kBeginsWith ? Where::kStart : Where::kEnd, rules));
      return Value(found);
    }
  }
  return Value(false);
}

}  // namespace vantrel::applescript
