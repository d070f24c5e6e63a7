// The script's state and handler calls: variables, properties, globals,
// assignment.
#include "applescript/interpreter.h"

#include "applescript/elements.h"
#include "applescript/parser.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {

Result<std::unique_ptr<Script>> Script::Compile(std::string source, RunOptions options) {
  ASSIGN_OR_RETURN(Program program, ParseScript(source));
  std::unique_ptr<Script> script(new Script(std::move(source), std::move(program)));
  script->options_ = std::move(options);
  // Properties take their values once, when the script is compiled; each may
  // use the ones before it.
  Frame frame;
  for (const Property& property : script->program_.properties) {
    ASSIGN_OR_RETURN(Value value, script->Evaluate(*property.initial, frame));
    script->properties_[property.name] = std::move(value);
  }
  return script;
}

Script::Script(std::string source, Program program) : source_(std::move(source)), program_(std::move(program)) {
  program_globals_.insert(program_.globals.begin(), program_.globals.end());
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

[[gnu::noinline]] ScriptError UnknownHandler(std::string_view name) {
  return MakeError(kErrorUnknownMessage, "«script» doesn’t understand the “" + std::string(name) + "” message.");
}

}  // namespace

Result<std::optional<Value>> Script::CallHandler(std::string_view name, std::vector<Value> arguments) {
  const std::string folded = FoldCase(name);
  for (const Handler& handler : program_.handlers) {
    if (handler.name != folded) continue;
    if (handler.parameters.size() != arguments.size()) return ParametersMismatch(handler, std::move(arguments));
    return Invoke(handler.parameters, handler.body, std::move(arguments));
  }
  return UnknownHandler(name);
}

Result<std::optional<Value>> Script::Run() { return Invoke({}, program_.run, {}); }

Result<std::optional<Value>> Script::Invoke(const std::vector<std::string>& parameters, const Block& body,
                                            std::vector<Value> arguments) {
  if (StackNearlyExhausted()) return MakeError(kErrorStackOverflow, "Stack overflow.");
  if (additions_.ShouldStop()) return UserCanceled();
  Frame frame;
  for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
    frame.locals[parameters[i]] = std::move(arguments[i]);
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

Result<Value> Script::Lookup(const Frame& frame, const std::string& name, const std::string& written) const {
  if (auto local = frame.locals.find(name); local != frame.locals.end()) return local->second;
  if (IsGlobal(frame, name)) {
    if (auto global = globals_.find(name); global != globals_.end()) return global->second;
  } else if (frame.declared_locals.count(name) == 0) {
    if (auto property = properties_.find(name); property != properties_.end()) return property->second;
  }
  return MakeError(kErrorUndefinedVariable, "The variable " + written + " is not defined.");
}

// A name set in a handler is local unless the handler or the script declared
// it global, or it names a property.
void Script::SetVariable(Frame& frame, const std::string& name, Value value) {
  if (frame.locals.count(name) != 0 || frame.declared_locals.count(name) != 0) {
    frame.locals[name] = std::move(value);
  } else if (IsGlobal(frame, name)) {
    globals_[name] = std::move(value);
  } else if (auto property = properties_.find(name); property != properties_.end()) {
    property->second = std::move(value);
  } else {
    frame.locals[name] = std::move(value);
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
    case ExprKind::kVariable: SetVariable(frame, target.name, std::move(value)); return std::nullopt;
    case ExprKind::kMyVariable:
      if (properties_.count(target.name) != 0) {
        properties_[target.name] = std::move(value);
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
