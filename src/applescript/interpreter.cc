// The script's state and handler calls: variables, properties, globals,
// assignment.
#include "applescript/interpreter.h"

#include <algorithm>

#include "applescript/dates.h"
#include "applescript/elements.h"
#include "applescript/parser.h"
#include "applescript/shapes.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {

Result<std::unique_ptr<Script>> Script::Compile(std::string source, RunOptions options) {
  ASSIGN_OR_RETURN(Program program, ParseScript(source));
  ChooseShapes(program);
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
  if (enclosing) frame.locals.CopyFrom(enclosing->locals);
  frame.me = &object;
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

Value* Script::FindProperty(const Frame& frame, std::string_view name, PropertySite* site) const {
  ScriptObjectData* me = frame.me->get();
  ScriptObjectData* script = self_.get();
  const Program* program = me ? me->program : nullptr;
  const std::size_t me_count = me ? me->values.size() : 0;
  if (site && site->in == program && site->script == script && site->in_count == me_count &&
      site->script_count == script->values.size()) {
    if (site->index == PropertySite::kNone) return nullptr;
    return &(site->on_script ? script : me)->values[site->index];
  }
  ScriptObjectData* owner = me;
  Value* property = me ? me->Find(name) : nullptr;
  if (property == nullptr && me != script) {
    owner = script;
    property = script->Find(name);
  }
  if (site) {
    *site = PropertySite{program, script, me_count, script->values.size(),
                         property ? static_cast<std::size_t>(property - owner->values.data()) : PropertySite::kNone,
                         owner == script && me != script};
  }
  return property;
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

// Whether a value can be put back where `expr` took it from: a variable, an
// item of a list, a field of a record.
bool HoldsAValue(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::kVariable:
    case ExprKind::kMyVariable: return true;
    case ExprKind::kElement: return expr.selector == Selector::kIndex && expr.children.size() == 2;
    case ExprKind::kProperty: return expr.property == PropertyKind::kField;
    default: return false;
  }
}

}  // namespace

Result<std::optional<Value>> Script::CallHandler(std::string_view name, std::vector<Value> arguments) {
  const std::string folded = FoldCase(name);
  if (folded == "run") return UnknownHandler(Value(self_), name);
  return CallOn(self_, folded, name, std::move(arguments), {});
}

Result<std::optional<Value>> Script::CallOn(const ScriptObject& target, std::string_view folded, std::string_view name,
                                            std::vector<Value> arguments, const std::vector<std::string>& labels) {
  // A script object's top-level statements are its run handler.
  if (folded == "run" && labels.empty() && target != self_) {
    return Invoke(target->program->run, target->program->run_slots, {}, target);
  }
  const ScriptObject* object = nullptr;
  const Handler* handler = FindHandlerOf(target, folded, &object);
  if (handler == nullptr) return UnknownHandler(Value(target), name);
  if (!labels.empty() || !handler->labels.empty()) {
    if (handler->labels.empty()) return UnknownHandler(Value(target), name);
    ASSIGN_OR_RETURN(arguments, ByLabel(*handler, labels, std::move(arguments), Value(target)));
  } else if (handler->parameters.size() != arguments.size()) {
    return ParametersMismatch(*handler, std::move(arguments));
  }
  return Invoke(handler->body, handler->slots, std::move(arguments), *object);
}

// Pointers, not copies: a copy of each object's handle on every call is two
// atomic counts each way.
const Handler* Script::FindHandlerOf(const ScriptObject& target, std::string_view folded,
                                     const ScriptObject** owner) const {
  for (const ScriptObject* object : {&target, &self_}) {
    if (const Handler* handler = FindHandler(*(*object)->program, folded)) {
      *owner = object;
      return handler;
    }
  }
  return nullptr;
}

std::optional<Result<std::optional<Value>>> Script::CallDirect(const Expr& call, const ScriptObject& target,
                                                                Frame& frame) {
  if (!call.labels.empty() || (target != self_ && call.name == "run")) return std::nullopt;
  const ScriptObject* object = nullptr;
  const Handler* handler = nullptr;
  if (call.found_in == target->program) {
    handler = call.found;
    object = call.found_on_script ? &self_ : &target;
  } else {
    handler = FindHandlerOf(target, call.name, &object);
    call.found_in = target->program;
    call.found = handler;
    call.found_on_script = object == &self_;
  }
  if (handler == nullptr || !handler->labels.empty() || handler->parameters.size() != call.children.size()) {
    return std::nullopt;
  }
  Frame callee;
  callee.locals.resize(handler->slots.count);
  for (std::size_t i = 0; i < call.children.size(); ++i) {
    Result<Value> argument = Evaluate(*call.children[i], frame);
    if (!argument.ok()) return Result<std::optional<Value>>(std::move(argument.error()));
    callee.locals[handler->slots.parameters[i]] = std::move(argument.value());
  }
  callee.me = object;
  return RunFrame(handler->body, callee);
}

Result<std::optional<Value>> Script::Run(std::vector<Value> parameters) {
  if (program_.run_takes_list) parameters = {MakeList(std::move(parameters))};
  return Invoke(program_.run, program_.run_slots, std::move(parameters), self_);
}

namespace {

bool HoldsScriptObject(const Value& value) {
  if (value.script()) return true;
  if (StackNearlyExhausted()) return true;
  const std::vector<Value>* items = value.list() ? &(*value.list())->items
                                    : value.record() ? &(*value.record())->values
                                                     : nullptr;
  return items != nullptr && std::any_of(items->begin(), items->end(), HoldsScriptObject);
}

}  // namespace

Result<Value> Script::RunScript(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const Text source, CoerceToText(*arguments.Find(""), JoinDelimiter()));
  std::vector<Value> parameters;
  if (const Value* given = arguments.Find("with parameters")) {
    parameters = given->list() ? (*given->list())->items : std::vector<Value>{*given};
  }
  // Where in the other text an error arose means nothing here: it takes the
  // place of the run script command.
  auto here = [](ScriptError error) {
    error.range.reset();
    return error;
  };
  Result<std::unique_ptr<Script>> compiled = Compile(std::string(source.str()), options_);
  if (!compiled.ok()) return here(std::move(compiled.error()));
  Result<std::optional<Value>> result = compiled.value()->Run(std::move(parameters));
  if (!result.ok()) return here(std::move(result.error()));
  Value value = result.value() ? std::move(*result.value()) : Value(MissingValue{});
  if (HoldsScriptObject(value)) kept_scripts_.push_back(std::move(compiled.value()));
  return value;
}

Result<std::optional<Value>> Script::Invoke(const Block& body, const LocalSlots& slots, std::vector<Value> arguments,
                                            const ScriptObject& me) {
  Frame frame;
  frame.me = &me;
  frame.locals.resize(slots.count);
  for (std::size_t i = 0; i < slots.parameters.size() && i < arguments.size(); ++i) {
    frame.locals[slots.parameters[i]] = std::move(arguments[i]);
  }
  return RunFrame(body, frame);
}

Result<std::optional<Value>> Script::RunFrame(const Block& body, Frame& frame) {
  if (StackNearlyExhausted()) return MakeError(kErrorStackOverflow, "Stack overflow.");
  if (additions_.ShouldStop()) return UserCanceled();
  Flow flow = ExecuteBlock(body, frame);
  if (flow.kind == Flow::Kind::kError) return std::move(*flow.error);
  if (frame.result_slot >= 0) return std::move(frame.locals[frame.result_slot]);
  return std::move(frame.result);
}

bool Script::IsGlobal(const Frame& frame, const std::string& name) const {
  // Most scripts declare none: no name to look for.
  if (!frame.declared && program_globals_.empty()) return false;
  if (frame.DeclaresLocal(name)) return false;
  return frame.DeclaresGlobal(name) || program_globals_.count(name) != 0;
}

bool Script::SetsLocal(const Frame& frame, const Expr& variable) const {
  if (variable.slot < 0 || static_cast<std::size_t>(variable.slot) >= frame.locals.size()) return false;
  if (frame.locals[variable.slot] || frame.DeclaresLocal(variable.name)) return true;
  return !IsGlobal(frame, variable.name) && FindProperty(frame, variable.name, &variable.property_site) == nullptr;
}

const Value* Script::SetLocal(const Frame& frame, const Expr& variable) const {
  if (variable.slot < 0 || static_cast<std::size_t>(variable.slot) >= frame.locals.size()) return nullptr;
  const std::optional<Value>& local = frame.locals[variable.slot];
  return local ? &*local : nullptr;
}

Value* Script::VariableWhere(Frame& frame, const Expr& variable) {
  if (SetLocal(frame, variable) != nullptr) return &*frame.locals[variable.slot];
  const std::string& name = variable.name;
  if (IsGlobal(frame, name)) {
    if (auto global = globals_.find(name); global != globals_.end()) return &global->second;
  } else if (!frame.DeclaresLocal(name)) {
    return FindProperty(frame, name, &variable.property_site);
  }
  return nullptr;
}

Result<Value> Script::Lookup(Frame& frame, const Expr& variable) {
  if (const Value* value = VariableWhere(frame, variable)) return *value;
  return MakeError(kErrorUndefinedVariable, "The variable " + variable.written + " is not defined.");
}

// A name set in a handler is local unless the handler or the script declared
// it global, or it names a property.
void Script::SetVariable(Frame& frame, int slot, const std::string& name, Value&& value, PropertySite* site) {
  if (!frame.references.empty()) Dereference(frame, slot);
  StoreVariable(frame, slot, name, std::move(value), site);
}

void Script::StoreVariable(Frame& frame, int slot, const std::string& name, Value&& value, PropertySite* site) {
  std::optional<Value>* local =
      slot >= 0 && static_cast<std::size_t>(slot) < frame.locals.size() ? &frame.locals[slot] : nullptr;
  if (slot == frame.result_slot) {
    frame.result = *local;
    frame.result_slot = -1;
  }
  if (local && (local->has_value() || frame.DeclaresLocal(name))) {
    *local = std::move(value);
  } else if (IsGlobal(frame, name)) {
    globals_[name] = std::move(value);
  } else if (Value* property = FindProperty(frame, name, site)) {
    *property = std::move(value);
  } else if (local) {
    *local = std::move(value);
  } else {
    globals_[name] = std::move(value);
  }
}

const Script::LoopReference* Script::ReferenceIn(const Frame& frame, const Expr& variable) {
  if (variable.kind != ExprKind::kVariable || variable.slot < 0) return nullptr;
  for (const LoopReference& reference : frame.references) {
    if (reference.slot == variable.slot) return &reference;
  }
  return nullptr;
}

void Script::Dereference(Frame& frame, int slot) {
  std::erase_if(frame.references, [slot](const LoopReference& reference) { return reference.slot == slot; });
}

std::optional<Result<Value>> Script::CompareReferences(const Expr& expr, Frame& frame) {
  const LoopReference* left = ReferenceIn(frame, *expr.children[0]);
  const LoopReference* right = ReferenceIn(frame, *expr.children[1]);
  if (left == nullptr && right == nullptr) return std::nullopt;
  // The other side is still evaluated, for what it may raise.
  for (const ExprPtr& child : expr.children) {
    Result<Value> value = Evaluate(*child, frame);
    if (!value.ok()) return Result<Value>(std::move(value.error()));
  }
  // Two references are equal when they name the same item of the same list
  // (or of equal texts, which are values).
  const bool same = left != nullptr && right != nullptr && left->index == right->index &&
                    (left->container.list() && right->container.list()
                         ? *left->container.list() == *right->container.list()
                         : ValuesEqual(left->container, right->container, rules_));
  return Result<Value>(Value(same == (expr.op == BinaryOp::kEqual)));
}

std::optional<ScriptError> Script::SetDelimiters(const Value& value) {
  // One text for one, as a handler that sets them on every call does: no new list.
  if (const Text* text = value.text(); text != nullptr && delimiters_.size() == 1) {
    delimiters_.front() = *text;
    return std::nullopt;
  }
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

std::optional<ScriptError> Script::Assign(const Expr& target, Value&& value, Frame& frame) {
  switch (target.kind) {
    case ExprKind::kVariable:
      SetVariable(frame, target.slot, target.name, std::move(value), &target.property_site);
      return std::nullopt;
    case ExprKind::kMyVariable:
      if (Value* property = FindProperty(frame, target.name, &target.property_site)) {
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
      std::vector<Value> items = (*list)->items;
      for (std::size_t i = 0; i < target.children.size(); ++i) {
        if (auto error = Assign(*target.children[i], std::move(items[i]), frame)) return error;
      }
      return std::nullopt;
    }
    case ExprKind::kRecord: {
      // set {name:n, age:a} to r: each variable takes the field of its label.
      std::vector<Value> fields;
      for (const std::string& label : target.labels) {
        Result<Value> field = GetField(value, FoldCase(label), label);
        if (!field.ok()) return std::move(field.error());
        fields.push_back(std::move(field.value()));
      }
      for (std::size_t i = 0; i < target.children.size(); ++i) {
        if (auto error = Assign(*target.children[i], std::move(fields[i]), frame)) return error;
      }
      return std::nullopt;
    }
    case ExprKind::kProperty:
      if (target.property == PropertyKind::kTextItemDelimiters) return SetDelimiters(value);
      if (target.property == PropertyKind::kContents) {
        // set contents of w to x: the item w refers to, else what the variable holds.
        const Expr& owner = *target.children[0];
        if (const LoopReference* reference = ReferenceIn(frame, owner)) {
          const List* list = reference->container.list();
          if (list != nullptr && reference->index < (*list)->items.size()) {
            (*list)->items[reference->index] = std::move(value);
            return std::nullopt;
          }
          return MakeError(kErrorCantSet, "Can’t set contents of " + owner.written + " to " + SourceForm(value) + ".");
        }
        if (HoldsAValue(owner)) return Assign(owner, std::move(value), frame);
      }
      return AssignElement(target, std::move(value), frame);
    default: return AssignElement(target, std::move(value), frame);
  }
}

// Changes a list or record in place, so every variable that holds it sees the change.
std::optional<ScriptError> Script::AssignElement(const Expr& target, Value&& value, Frame& frame) {
  // set end of L to x, L a local list: the item goes on where the list lies.
  if (target.kind == ExprKind::kElement && target.selector == Selector::kEnd && target.element == ElementClass::kItem) {
    const Value* local = SetLocal(frame, *target.children[0]);
    if (const List* list = local ? local->list() : nullptr; list != nullptr && !(value.list() && *value.list() == *list)) {
      (*list)->items.push_back(std::move(value));
      return std::nullopt;
    }
  }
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
    // A date is a value, not shared: the changed date goes back where the old one was.
    if (const Date* date = container.value().date()) {
      if (std::optional<Result<Date>> changed = DateWithPart(*date, target.name, value)) {
        if (!changed->ok()) return std::move(changed->error());
        if (HoldsAValue(*target.children[0])) return Assign(*target.children[0], Value(changed->value()), frame);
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
