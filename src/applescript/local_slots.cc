#include "applescript/local_slots.h"

#include <string>
#include <unordered_map>

namespace vantrel::applescript {
namespace {

class Numbering {
 public:
  int Slot(const std::string& name) { return slots_.try_emplace(name, static_cast<int>(slots_.size())).first->second; }
  std::size_t count() const { return slots_.size(); }

  void Walk(Expr& expr) {
    if (expr.kind == ExprKind::kVariable) expr.slot = Slot(expr.name);
    for (ExprPtr& child : expr.children) Walk(*child);
    if (expr.receiver) Walk(*expr.receiver);
    // A script object's properties start from the values of the locals
    // where it is made; its handlers number their own.
    if (expr.object) {
      for (Property& property : expr.object->properties) Walk(*property.initial);
    }
  }

  void Walk(Block& block) {
    for (auto& statement : block) Walk(*statement);
  }

  void Walk(Stmt& statement) {
    for (ExprPtr* expr : {&statement.target, &statement.value, &statement.number, &statement.limit}) {
      if (*expr) Walk(**expr);
    }
    if (!statement.variable.empty() && statement.kind != StmtKind::kUnsupported) {
      statement.slot = Slot(statement.variable);
    }
    if (!statement.number_variable.empty()) statement.number_slot = Slot(statement.number_variable);
    if (statement.kind == StmtKind::kLocal) {
      for (const std::string& name : statement.names) Slot(name);
    }
    for (IfBranch& branch : statement.branches) {
      if (branch.condition) Walk(*branch.condition);
      Walk(branch.body);
    }
    Walk(statement.body);
    Walk(statement.handler_body);
  }

 private:
  std::unordered_map<std::string, int> slots_;
};

}  // namespace

LocalSlots AssignLocalSlots(const std::vector<std::string>& parameters, Block& body) {
  Numbering numbering;
  LocalSlots slots;
  for (const std::string& parameter : parameters) slots.parameters.push_back(numbering.Slot(parameter));
  numbering.Walk(body);
  slots.count = numbering.count();
  return slots;
}

}  // namespace vantrel::applescript
