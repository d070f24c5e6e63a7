// The script's state and handler calls: variables, properties, globals,
// assignment.
#include "applescript/interpreter.h"

#include <algorithm>

#include "applescript/elements.h"
#include "applescript/parser.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {

Result<std::unique_ptr<Script>> Script::Compile(std::string source, RunOptions options) {
  ASSIGN_OR_RETURN(Program program, ParseScript(source));
  std::unique_ptr<Script> script(new Script(std::move(source), std::move(program)));
  script->options_ = std::move(options);
  // Properties take their values once, when the script is compiled.
  script->self_ = script->objects_.Make(&script->program_, "");
  if (auto error = script->SetProperties(script->self_, nullptr)) return std::move(*error);
  return script;
}

Script::Script(std::string source, Program program) : source_(std::move(source)), program_(std::move(program)) {
  program_globals_.insert(program_.globals.begin(), program_.globals.end());
}

Result<Value> Script::MakeScriptObject(const Program& program, const Frame* enclosing) {
  ScriptObject object = objects_.Make(&program, program.written);
  if (auto error = SetProperties(object, enclosing)) return std::move(*error);
  return Value(std::move(object));
}

// Each property may use the ones before it, and the script's.
std::optional<ScriptError> Script::SetProperties(const ScriptObject& object, const Frame* enclosing) {
  Frame frame;
  if (enclosing) frame.locals = enclosing->locals;
  frame.me = object;
  for (const Property& property : object->program->properties) {
    Result<Value> value = Evaluate(*property.initial, frame);
    if (!value.ok()) return std::move(value.error());
    if (Value* existing = object->Find(property.name)) {
      *existing = std::move(value.value());
    } else {
      object->names.push_back(property.name);
      object->values.push_back(std::move(value.value()));
    }
  }
  return std::nullopt;
}

Value* Script::FindProperty(const Frame& frame, std::string_view name) const {
  if (frame.me) {
    if (Value* property = frame.me->Find(name)) return property;
  }
  return frame.me != self_ ? self_->Find(name) : nullptr;
}

namespace {

// Kept out of CallHandler, whose frame every level of recursion holds.
[[gnu::noinline]] ScriptError ParametersMismatch(const Handler& handler, std::vector<Value> arguments) {
  std::string parameters;
  for (const std::string& parameter : handler.written_parameters) {
    parameters += (parameters.empty() ? "" : ", ") + parameter;
  }
  return MakeError(kErrorParametersMismatch, SourceForm(MakeList(std::move(arguments))) +
                                                 " doesn’t match the parameters {" + parameters + "} for " +
                                                 handler.written + ".");
}

[[gnu::noinline]] ScriptError UnknownHandler(const Value& target, std::string_view name) {
  return MakeError(kErrorUnknownMessage,
                   SourceForm(target) + " doesn’t understand the “" + std::string(name) + "” message.");
}

// The arguments of a call by label in the order of the handler's parameters.
[[gnu::noinline]] Result<std::vector<Value>> ByLabel(const Handler& handler, const std::vector<std::string>& labels,
                                                     std::vector<Value> arguments, const Value& target) {
  if (labels.empty()) return ParametersMismatch(handler, std::move(arguments));
  std::vector<std::optional<Value>> placed(handler.parameters.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto label = std::find(handler.labels.begin(), handler.labels.end(), labels[i]);
    if (label == handler.labels.end()) return UnknownHandler(target, handler.written);
    placed[label - handler.labels.begin()] = std::move(arguments[i]);
  }
  std::vector<Value> ordered;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!placed[i]) {
      return MakeError(kErrorParameterMissing,
                       "The “" + handler.labels[i] + "” parameter is missing for " + handler.written + ".");
    }
    ordered.push_back(std::move(*placed[i]));
  }
  return ordered;
}

const Handler* FindHandler(const Program& program, std::string_view folded) {
  for (const Handler& handler : program.handlers) {
    if (handler.name == folded) return &handler;
  }
  return nullptr;
}

}  // namespace

Result<std::optional<Value>> Script::CallHandler(std::string_view name, std::vector<Value> arguments) {
  if (FoldCase(name) == "run") return UnknownHandler(Value(self_), name);
  return CallOn(self_, name, std::move(arguments), {});
}

Result<std::optional<Value>> Script::CallOn(const ScriptObject& target, std::string_view name,
                                            std::vector<Value> arguments, const std::vector<std::string>& labels) {
  const std::string folded = FoldCase(name);
  // A script object's top-level statements are its run handler.
  if (folded == "run" && labels.empty() && target != self_) {
    return Invoke(target->program->run, target->program->run_slots, {}, target);
  }
  for (const ScriptObject& object : {target, self_}) {
    const Handler* handler = FindHandler(*object->program, folded);
    if (handler == nullptr) continue;
    if (!labels.empty() || !handler->labels.empty()) {
      if (handler->labels.empty()) return UnknownHandler(Value(target), name);
      ASSIGN_OR_RETURN(arguments, ByLabel(*handler, labels, std::move(arguments), Value(target)));
    } else if (handler->parameters.size() != arguments.size()) {
      return ParametersMismatch(*handler, std::move(arguments));
    }
    return Invoke(handler->body, handler->slots, std::move(arguments), object);
  }
  return UnknownHandler(Value(target), name);
}

Result<std::optional<Value>> Script::Run() { return Invoke(program_.run, program_.run_slots, {}, self_); }

Result<std::optional<Value>> Script::Invoke(const Block& body, const LocalSlots& slots, std::vector<Value> arguments,
                                            const ScriptObject& me) {
  if (StackNearlyExhausted()) return MakeError(kErrorStackOverflow, "Stack overflow.");
  if (additions_.ShouldStop()) return UserCanceled();
  Frame frame;
  frame.me = me;
  frame.locals.resize(slots.count);
  for (std::size_t i = 0; i < slots.parameters.size() && i < arguments.size(); ++i) {
    frame.locals[slots.parameters[i]] = std::move(arguments[i]);
  }
  Flow flow = ExecuteBlock(body, frame);
  switch (flow.kind) {
    case Flow::Kind::kError: return std::move(*flow.error);
    case Flow::Kind::kReturn: return std::move(flow.value);
    default: return std::move(frame.result);
  }
}

bool Script::IsGlobal(const Frame& frame, const std::string& name) const {
  if (frame.declared_locals.count(name) != 0) return false;
  return frame.declared_globals.count(name) != 0 || program_globals_.count(name) != 0;
}

const Value* Script::SetLocal(const Frame& frame, const Expr& variable) const {
  if (variable.slot < 0 || static_cast<std::size_t>(variable.slot) >= frame.locals.size()) return nullptr;
  const std::optional<Value>& local = frame.locals[variable.slot];
  return local ? &*local : nullptr;
}

Result<Value> Script::Lookup(const Frame& frame, const Expr& variable) const {
  if (const Value* local = SetLocal(frame, variable)) return *local;
  const std::string& name = variable.name;
  if (IsGlobal(frame, name)) {
    if (auto global = globals_.find(name); global != globals_.end()) return global->second;
  } else if (frame.declared_locals.count(name) == 0) {
    if (const Value* property = FindProperty(frame, name)) return *property;
  }
  return MakeError(kErrorUndefinedVariable, "The variable " + variable.written + " is not defined.");
}

// A name set in a handler is local unless the handler or the script declared
// it global, or it names a property.
void Script::SetVariable(Frame& frame, int slot, const std::string& name, Value value) {
  std::optional<Value>* local =
      slot >= 0 && static_cast<std::size_t>(slot) < frame.locals.size() ? &frame.locals[slot] : nullptr;
  if (local && (local->has_value() || frame.declared_locals.count(name) != 0)) {
    *local = std::move(value);
  } else if (IsGlobal(frame, name)) {
    globals_[name] = std::move(value);
  } else if (Value* property = FindProperty(frame, name)) {
    *property = std::move(value);
  } else if (local) {
    *local = std::move(value);
  } else {
    globals_[name] = std::move(value);
  }
}

std::optional<ScriptError> Script::SetDelimiters(const Value& value) {
  std::vector<Text> delimiters;
  if (const List* list = value.list()) {
    for (const Value& item : (*list)->items) {
      Result<Text> text = CoerceToText(item, "");
      if (!text.ok()) return std::move(text.error());
      delimiters.push_back(std::move(text.value()));
    }
  } else {
    Result<Text> text = CoerceToText(value, "");
    if (!text.ok()) return std::move(text.error());
    delimiters.push_back(std::move(text.value()));
  }
  delimiters_ = std::move(delimiters);
  return std::nullopt;
}

std::optional<ScriptError> Script::Assign(const Expr& target, Value value, Frame& frame) {
  switch (target.kind) {
    case ExprKind::kVariable: SetVariable(frame, target.slot, target.name, std::move(value)); return std::nullopt;
    case ExprKind::kMyVariable:
      if (Value* property = FindProperty(frame, target.name)) {
        *property = std::move(value);
      } else {
        globals_[target.name] = std::move(value);
      }
      return std::nullopt;
    case ExprKind::kList: {
      // set {a, b} to {b, a}: every value is taken before any is set.
      const List* list = value.list();
      if (list == nullptr || (*list)->items.size() < target.children.size()) {
        return MakeError(kErrorCantGet,
                         "Can’t get item " + std::to_string(target.children.size()) + " of " + SourceForm(value) + ".");
      }
      const std::vector<Value> items = (*list)->items;
      for (std::size_t i = 0; i < target.children.size(); ++i) {
        if (auto error = Assign(*target.children[i], items[i], frame)) return error;
      }
      return std::nullopt;
    }
    case ExprKind::kProperty:
      if (target.property == PropertyKind::kTextItemDelimiters) return SetDelimiters(value);
      return AssignElement(target, std::move(value), frame);
    default: return AssignElement(target, std::move(value), frame);
  }
}

// Changes a list or record in place, so every variable that holds it sees the change.
std::optional<ScriptError> Script::AssignElement(const Expr& target, Value value, Frame& frame) {
  Result<Value> container = Evaluate(*target.children[0], frame);
  if (!container.ok()) return std::move(container.error());
  std::string what;
  if (target.kind == ExprKind::kProperty) {
    what = target.written;
    if (const ScriptObject* object = container.value().script()) {
      if (Value* property = (*object)->Find(target.name)) {
        *property = std::move(value);
        return std::nullopt;
      }
    }
    if (const Record* record = container.value().record()) {
      for (std::size_t i = 0; i < (*record)->labels.size(); ++i) {
        if (FoldCase((*record)->labels[i]) == target.name) {
          (*record)->values[i] = std::move(value);
          return std::nullopt;
        }
      }
    }
  } else {
    const List* list = container.value().list();
    // A list put into itself would hold itself for ever; it goes in as a copy.
    if (list && value.list() && *value.list() == *list) value = DeepCopy(value);
    if (target.selector == Selector::kEnd || target.selector == Selector::kBeginning) {
      what = target.selector == Selector::kEnd ? "end" : "beginning";
      if (list && target.element == ElementClass::kItem) {
        std::vector<Value>& items = (*list)->items;
        items.insert(target.selector == Selector::kEnd ? items.end() : items.begin(), std::move(value));
        return std::nullopt;
      }
    } else {
      Result<Value> index = Evaluate(*target.children[1], frame);
      if (!index.ok()) return std::move(index.error());
      what = "item " + SourceForm(index.value());
      Result<Integer> number = CoerceToInteger(index.value());
      if (!number.ok()) return std::move(number.error());
      if (list && target.element == ElementClass::kItem) {
        if (auto at = ResolveIndex(number.value(), (*list)->items.size())) {
          (*list)->items[*at] = std::move(value);
          return std::nullopt;
        }
      }
    }
  }
  return MakeError(kErrorCantSet,
                   "Can’t set " + what + " of " + SourceForm(container.value()) + " to " + SourceForm(value) + ".");
}

}  // namespace vantrel::applescript
