// Running statements: blocks, assignments, conditionals, loops, try, error, log.
#include <cmath>

#include "applescript/elements.h"
#include "applescript/interpreter.h"
#include "applescript/operators.h"
#include "applescript/stack_guard.h"
#include "platform/log.h"

namespace vantrel::applescript {

// One Flow for the whole block, returned as it is: how the block ended goes
// back to the caller without a move.
Script::Flow Script::ExecuteBlock(const Block& block, Frame& frame) {
  Flow flow;
  for (const auto& statement : block) {
    flow = ExecuteStatement(*statement, frame);
    if (flow.kind != Flow::Kind::kNormal) {
      if (flow.kind == Flow::Kind::kError && !flow.error->range) flow.error->range = statement->range;
      break;
    }
  }
  return flow;
}

Script::Flow Script::ExecuteStatement(const Stmt& statement, Frame& frame) {
  if (StackNearlyExhausted()) return MakeError(kErrorStackOverflow, "Stack overflow.");
  switch (statement.kind) {
    case StmtKind::kSet:
      if (std::optional<Flow> appended = AppendInPlace(statement, frame)) return std::move(*appended);
      [[fallthrough]];
    case StmtKind::kCopy: {
      // The value is taken from where the evaluation left it: no move out first.
      Result<Value> evaluated = Evaluate(*statement.value, frame);
      if (!evaluated.ok()) return std::move(evaluated.error());
      Value& value = evaluated.value();
      if (statement.kind == StmtKind::kCopy) value = DeepCopy(value);
      const Expr& target = *statement.target;
      if (target.kind == ExprKind::kVariable && SetsLocal(frame, target)) {
        // Into a local: the result is what the local holds, with no second
        // hold on it.
        if (!frame.references.empty()) Dereference(frame, target.slot);
        frame.locals[target.slot] = std::move(value);
        frame.result.reset();
        frame.result_slot = target.slot;
        return Flow();
      }
      frame.result = value;
      frame.result_slot = -1;
      if (auto error = Assign(*statement.target, std::move(value), frame)) return std::move(*error);
      return Flow();
    }
    case StmtKind::kReturn: {
      const Expr* value = statement.value.get();
      if (value == nullptr) {
        frame.result.reset();
        frame.result_slot = -1;
      } else if (value->kind == ExprKind::kVariable && frame.references.empty() && SetLocal(frame, *value)) {
        // A local given back is moved out of the frame, not copied.
        frame.result.reset();
        frame.result_slot = value->slot;
      } else if (value->kind == ExprKind::kCall) {
        ASSIGN_OR_RETURN(frame.result, EvaluateCall(*value, frame));
        frame.result_slot = -1;
      } else {
        Result<Value> evaluated = Evaluate(*value, frame);
        if (!evaluated.ok()) return std::move(evaluated.error());
        frame.result = std::move(evaluated.value());
        frame.result_slot = -1;
      }
      return Flow::Return();
    }
    case StmtKind::kIf: return ExecuteIf(statement, frame);
    case StmtKind::kRepeat: return ExecuteRepeat(statement, frame);
    case StmtKind::kExitRepeat: {
      Flow flow;
      flow.kind = Flow::Kind::kExitRepeat;
      return flow;
    }
    case StmtKind::kTry: return ExecuteTry(statement, frame);
    case StmtKind::kError: return ExecuteError(statement, frame);
    case StmtKind::kLog: {
      ASSIGN_OR_RETURN(const Value value, Evaluate(*statement.value, frame));
      NSLog(value.text() ? value.text()->str() : SourceForm(value), options_.request_log);
      return Flow();
    }
    case StmtKind::kExpression: {
      // A handler that gives no result is fine here, where nothing uses it.
      if (statement.value->kind == ExprKind::kCall) {
        ASSIGN_OR_RETURN(frame.result, EvaluateCall(*statement.value, frame));
      } else {
        ASSIGN_OR_RETURN(frame.result, Evaluate(*statement.value, frame));
      }
      frame.result_slot = -1;
      return Flow();
    }
    case StmtKind::kGlobal:
    case StmtKind::kLocal: {
      if (!frame.declared) frame.declared = std::make_unique<Declarations>();
      std::set<std::string>& names =
          statement.kind == StmtKind::kGlobal ? frame.declared->globals : frame.declared->locals;
      names.insert(statement.names.begin(), statement.names.end());
      return Flow();
    }
    case StmtKind::kConsidering: return ExecuteConsidering(statement, frame);
    case StmtKind::kTell: return ExecuteTell(statement, frame);
    case StmtKind::kTellApplication: {
      ASSIGN_OR_RETURN(const Value application, Evaluate(*statement.value, frame));
      ASSIGN_OR_RETURN(const Text name, CoerceToText(application, JoinDelimiter()));
      return MakeError(kErrorApplicationNotAvailable,
                       "The application “" + std::string(name.str()) + "” is not available on Linux.");
    }
    case StmtKind::kUnsupported: return MakeError(kErrorUnknownMessage, statement.message);
  }
  return Flow();
}

Script::Flow Script::ExecuteIf(const Stmt& statement, Frame& frame) {
  for (const IfBranch& branch : statement.branches) {
    if (branch.condition) {
      Result<Value> condition = Evaluate(*branch.condition, frame);
      if (!condition.ok()) return std::move(condition.error());
      if (const bool* flag = condition.value().boolean()) {
        if (!*flag) continue;
      } else {
        Result<bool> holds = CoerceToBoolean(condition.value());
        if (!holds.ok()) {
          holds.error().range = branch.condition->range;
          return std::move(holds.error());
        }
        if (!holds.value()) continue;
      }
    }
    return ExecuteBlock(branch.body, frame);
  }
  return Flow();
}

std::optional<Script::Flow> Script::LoopBody(const Block& body, Frame& frame) {
  if (additions_.ShouldStop()) return Flow(UserCanceled());
  Flow flow = ExecuteBlock(body, frame);
  if (flow.kind == Flow::Kind::kNormal) return std::nullopt;
  if (flow.kind == Flow::Kind::kExitRepeat) return Flow();
  return flow;
}

Script::Flow Script::ExecuteRepeat(const Stmt& statement, Frame& frame) {
  switch (statement.repeat) {
    case RepeatKind::kForever:
      while (true) {
        if (auto end = LoopBody(statement.body, frame)) return std::move(*end);
      }
    case RepeatKind::kTimes: {
      ASSIGN_OR_RETURN(const Value count, Evaluate(*statement.value, frame));
      ASSIGN_OR_RETURN(const Integer times, CoerceToInteger(count));
      for (Integer i = 0; i < times; ++i) {
        if (auto end = LoopBody(statement.body, frame)) return std::move(*end);
      }
      return Flow();
    }
    case RepeatKind::kWhile:
    case RepeatKind::kUntil:
      while (true) {
        ASSIGN_OR_RETURN(const Value condition, Evaluate(*statement.value, frame));
        ASSIGN_OR_RETURN(const bool holds, CoerceToBoolean(condition));
        if (holds != (statement.repeat == RepeatKind::kWhile)) return Flow();
        if (auto end = LoopBody(statement.body, frame)) return std::move(*end);
      }
    case RepeatKind::kFromTo: return ExecuteRepeatFromTo(statement, frame);
    case RepeatKind::kInList: return ExecuteRepeatInList(statement, frame);
  }
  return Flow();
}

// The bounds and the step are taken once; the number of turns is fixed
// before the first, whatever the body does to the loop variable.
Script::Flow Script::ExecuteRepeatFromTo(const Stmt& statement, Frame& frame) {
  ASSIGN_OR_RETURN(const Value from_value, Evaluate(*statement.value, frame));
  ASSIGN_OR_RETURN(const Value to_value, Evaluate(*statement.limit, frame));
  Value by_value = Value(Integer{1});
  if (statement.number) {
    ASSIGN_OR_RETURN(by_value, Evaluate(*statement.number, frame));
  }
  ASSIGN_OR_RETURN(const Value from, CoerceToNumber(from_value));
  ASSIGN_OR_RETURN(const Value to, CoerceToNumber(to_value));
  ASSIGN_OR_RETURN(const Value by, CoerceToNumber(by_value));
  auto real = [](const Value& number) {
    return number.integer() ? static_cast<double>(*number.integer()) : *number.real();
  };
  const double step = real(by);
  if (step == 0) return MakeError(kErrorDefault, "The step of a repeat loop can’t be zero.");
  const double turns = std::floor((real(to) - real(from)) / step) + 1;
  const bool integers = from.integer() && by.integer();
  for (double turn = 0; turn < turns; ++turn) {
    if (integers) {
      SetVariable(frame, statement.slot, statement.variable,
                  NumberFromInteger(*from.integer() + static_cast<Integer>(turn) * *by.integer()));
    } else {
      SetVariable(frame, statement.slot, statement.variable, Value(real(from) + turn * step));
    }
    if (auto end = LoopBody(statement.body, frame)) return std::move(*end);
  }
  return Flow();
}

// The loop variable refers to each item in turn; text gives its
// characters, one at a time, with no list of them made first.
Script::Flow Script::ExecuteRepeatInList(const Stmt& statement, Frame& frame) {
  const Expr& source = *statement.value;
  const bool characters = source.kind == ExprKind::kElement && source.selector == Selector::kEvery &&
                          source.element == ElementClass::kCharacter;
  ASSIGN_OR_RETURN(const Value container, Evaluate(characters ? *source.children[0] : source, frame));
  // The loop's reference stays in place from one item to the next; only the
  // body setting the variable ends it, and the next turn makes it again.
  if (!frame.references.empty()) Dereference(frame, statement.slot);
  auto refer = [&](const Value& over, std::size_t index) {
    if (!frame.references.empty() && frame.references.back().slot == statement.slot) {
      frame.references.back().index = index;
      return;
    }
    Dereference(frame, statement.slot);
    frame.references.push_back({statement.slot, over, index});
  };
  if (const Text* text = container.text()) {
    for (std::size_t i = 0; i < text->length(); ++i) {
      StoreVariable(frame, statement.slot, statement.variable, Value(text->Slice(i, i + 1)));
      refer(container, i);
      if (auto end = LoopBody(statement.body, frame)) return std::move(*end);
    }
    return Flow();
  }
  Value items = container;
  if (characters) {
    ASSIGN_OR_RETURN(items, GetElement(container, ElementClass::kCharacter, Selector::kEvery, {}, delimiters_, rules_));
  } else if (!container.list()) {
    ASSIGN_OR_RETURN(items, Coerce(container, TypeClass::kList, JoinDelimiter()));
  }
  const List list = *items.list();
  const std::size_t count = list->items.size();
  const bool local = statement.slot >= 0 && static_cast<std::size_t>(statement.slot) < frame.locals.size();
  for (std::size_t i = 0; i < count && i < list->items.size(); ++i) {
    // From the second turn on, the local holds the item before: the next is
    // copied over it, without a value of its own on the way.
    if (local && frame.locals[statement.slot] && statement.slot != frame.result_slot) {
      *frame.locals[statement.slot] = list->items[i];
    } else {
      StoreVariable(frame, statement.slot, statement.variable, Value(list->items[i]));
    }
    refer(items, i);
    if (auto end = LoopBody(statement.body, frame)) return std::move(*end);
  }
  return Flow();
}

Script::Flow Script::ExecuteTry(const Stmt& statement, Frame& frame) {
  Flow flow = ExecuteBlock(statement.body, frame);
  if (flow.kind != Flow::Kind::kError) return flow;
  if (!statement.variable.empty()) SetVariable(frame, statement.slot, statement.variable, MakeText(flow.error->message));
  if (!statement.number_variable.empty()) {
    SetVariable(frame, statement.number_slot, statement.number_variable, Value(static_cast<Integer>(flow.error->number)));
  }
  return ExecuteBlock(statement.handler_body, frame);
}

// tell me runs its block as it is; tell Name sends the block's calls to that
// script object; tell input makes the text what `it` and the specifiers
// without an owner (count words, its length) are about, its calls still
// going to the script.
Script::Flow Script::ExecuteTell(const Stmt& statement, Frame& frame) {
  Value told(*frame.me);
  if (statement.value) {
    ASSIGN_OR_RETURN(told, Evaluate(*statement.value, frame));
  }
  ScriptObject target = told.script() ? *told.script() : frame.tell;
  ScriptObject saved_tell = std::exchange(frame.tell, std::move(target));
  std::optional<Value> saved_it = std::exchange(frame.it, std::move(told));
  Flow flow = ExecuteBlock(statement.body, frame);
  frame.tell = std::move(saved_tell);
  frame.it = std::move(saved_it);
  return flow;
}

Script::Flow Script::ExecuteConsidering(const Stmt& statement, Frame& frame) {
  const TextRules saved = rules_;
  for (const auto& [attribute, considered] : statement.attributes) {
    if (considered) {
      rules_.Consider(attribute);
    } else {
      rules_.Ignore(attribute);
    }
  }
  Flow flow = ExecuteBlock(statement.body, frame);
  rules_ = saved;
  return flow;
}

// The text of every piece of the chain of `&` from `node` down to `head`
// (not included), joined left to right onto `tail`. Nothing is allocated
// for a single piece.
std::optional<ScriptError> Script::JoinPieces(const Expr& node, const Expr& head, Frame& frame, Text* tail) {
  if (&node == &head) return std::nullopt;
  if (auto error = JoinPieces(*node.children[0], head, frame, tail)) return error;
  const Value* leaf = Leaf(*node.children[1], frame);
  Result<Value> value = leaf ? Result<Value>(Value()) : Evaluate(*node.children[1], frame);
  if (!value.ok()) return std::move(value.error());
  const Value& piece = leaf ? *leaf : value.value();
  if (const Text* text = piece.text()) {
    if (tail->empty()) {
      *tail = *text;
    } else {
      tail->Append(*text);
    }
    return std::nullopt;
  }
  Result<Text> text = CoerceToText(piece, JoinDelimiter());
  if (!text.ok()) return std::move(text.error());
  tail->Append(text.value());
  return std::nullopt;
}

std::optional<Script::Flow> Script::AppendInPlace(const Stmt& statement, Frame& frame) {
  const Expr& target = *statement.target;
  if (target.kind != ExprKind::kVariable) return std::nullopt;
  const Expr* chain = statement.value.get();
  // set s to (s & t) as text: a text joined to anything is text already.
  const bool as_text = chain->kind == ExprKind::kCoerce && chain->type == TypeClass::kText;
  if (as_text) chain = chain->children[0].get();
  const Expr* head = chain;
  while (head->kind == ExprKind::kBinary && head->op == BinaryOp::kConcatenate) head = head->children[0].get();
  if (head == chain || head->kind != ExprKind::kVariable || head->name != target.name) return std::nullopt;
  if (target.slot < 0 || static_cast<std::size_t>(target.slot) >= frame.locals.size()) return std::nullopt;
  std::optional<Value>& slot = frame.locals[target.slot];
  if (!slot) return AppendToShared(target, *chain, *head, frame);
  if (!slot || (!slot->text() && (as_text || !slot->list()))) return std::nullopt;
  if (slot->text()) {
    // Joined apart first, so that a piece that cannot be text leaves the
    // variable as it was; a single piece goes on from where it lies.
    auto append = [&](const Text& tail) {
      frame.result.reset();
      frame.result_slot = target.slot;
      slot->text()->Append(tail);
      return Flow();
    };
    if (chain->children[0].get() == head) {
      const Expr& piece_expr = *chain->children[1];
      const Value* leaf = Leaf(piece_expr, frame);
      Result<Value> value = leaf ? Result<Value>(Value()) : Evaluate(piece_expr, frame);
      if (!value.ok()) return Flow(std::move(value.error()));
      const Value& piece = leaf ? *leaf : value.value();
      if (const Text* text = piece.text(); text != nullptr && text != slot->text()) return append(*text);
      Result<Text> text = CoerceToText(piece, JoinDelimiter());
      if (!text.ok()) return Flow(std::move(text.error()));
      return append(text.value());
    }
    Text tail;
    if (auto error = JoinPieces(*chain, *head, frame, &tail)) return Flow(std::move(*error));
    return append(tail);
  }
  std::vector<const Expr*> pieces;
  for (const Expr* node = chain; node != head; node = node->children[0].get()) pieces.push_back(node->children[1].get());
  std::vector<Value> values;
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    ASSIGN_OR_RETURN(Value value, Evaluate(**piece, frame));
    values.push_back(std::move(value));
  }
  frame.result.reset();
  frame.result_slot = -1;
  if (!frame.references.empty()) Dereference(frame, target.slot);
  Value current = std::move(*slot);
  for (const Value& value : values) {
    Result<Value> joined = ApplyBinary(BinaryOp::kConcatenate, std::move(current), value, JoinDelimiter(), rules_);
    current = std::move(joined.value());
  }
  *slot = std::move(current);
  frame.result = *slot;
  return Flow();
}

// set p to p & x for a property or global that holds text, x a literal or a
// variable: x goes on where the text lies. Only a piece that runs nothing
// qualifies, since a handler run for the piece could change p meanwhile.
std::optional<Script::Flow> Script::AppendToShared(const Expr& target, const Expr& chain, const Expr& head,
                                                   Frame& frame) {
  if (chain.children[0].get() != &head) return std::nullopt;
  Value* place = VariableWhere(frame, target);
  const Value* piece = Leaf(*chain.children[1], frame);
  if (place == nullptr || !place->text() || piece == nullptr || !piece->text() || piece == place) return std::nullopt;
  frame.result.reset();
  frame.result_slot = -1;
  place->text()->Append(*piece->text());
  frame.result = *place;
  return Flow();
}

Script::Flow Script::ExecuteError(const Stmt& statement, Frame& frame) {
  ScriptError error = MakeError(kErrorDefault, "");
  if (statement.number) {
    ASSIGN_OR_RETURN(const Value number, Evaluate(*statement.number, frame));
    ASSIGN_OR_RETURN(const Integer code, CoerceToInteger(number));
    error.number = static_cast<int>(code);
  }
  if (statement.value) {
    ASSIGN_OR_RETURN(const Value message, Evaluate(*statement.value, frame));
    ASSIGN_OR_RETURN(const Text text, CoerceToText(message, JoinDelimiter()));
    error.message = text.str();
  } else {
    error.message = "An error of type " + std::to_string(error.number) + " has occurred.";
  }
  error.range = statement.range;
  return error;
}

}  // namespace vantrel::applescript
