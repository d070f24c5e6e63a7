#include "applescript/shapes.h"

#include <algorithm>

namespace vantrel::applescript {
namespace {

bool IsLeaf(const Expr& expr) {
  return expr.kind == ExprKind::kLiteral || expr.kind == ExprKind::kVariable || expr.shape == Shape::kItemOfVariable;
}

bool IsItemOfVariable(const Expr& expr) {
  return expr.kind == ExprKind::kElement && expr.element == ElementClass::kItem && expr.selector == Selector::kIndex &&
         expr.children.size() == 2 && expr.children[0]->kind == ExprKind::kVariable &&
         (expr.children[1]->kind == ExprKind::kLiteral || expr.children[1]->kind == ExprKind::kVariable);
}

// Nodes that only read their operands and have at most three.
bool OnlyReads(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::kNegate:
    case ExprKind::kNot:
    case ExprKind::kBinary:
    case ExprKind::kCoerce:
    case ExprKind::kElement:
    case ExprKind::kOffset:
    case ExprKind::kFilter: return true;
    // The delimiters are no property of a value.
    case ExprKind::kProperty: return expr.property != PropertyKind::kTextItemDelimiters;
    default: return false;
  }
}

void Choose(Expr& expr);
void Choose(Block& block);

void Choose(Program& program) {
  for (Property& property : program.properties) Choose(*property.initial);
  for (Handler& handler : program.handlers) Choose(handler.body);
  Choose(program.run);
}

void Choose(Expr& expr) {
  for (ExprPtr& child : expr.children) Choose(*child);
  if (expr.receiver) Choose(*expr.receiver);
  if (expr.object) Choose(*expr.object);
  const bool leaves = !expr.children.empty() && expr.children.size() <= 3 &&
                      std::all_of(expr.children.begin(), expr.children.end(),
                                  [](const ExprPtr& child) { return IsLeaf(*child); });
  if (IsItemOfVariable(expr)) {
    expr.shape = Shape::kItemOfVariable;
  } else if (leaves && OnlyReads(expr)) {
    expr.shape = Shape::kReadsLeaves;
  }
}

void Choose(Stmt& statement) {
  for (ExprPtr* expr : {&statement.target, &statement.value, &statement.number, &statement.limit}) {
    if (*expr) Choose(**expr);
  }
  for (IfBranch& branch : statement.branches) {
    if (branch.condition) Choose(*branch.condition);
    Choose(branch.body);
  }
  Choose(statement.body);
  Choose(statement.handler_body);
}

void Choose(Block& block) {
  for (auto& statement : block) Choose(*statement);
}

}  // namespace

void ChooseShapes(Program& program) { Choose(program); }

}  // namespace vantrel::applescript
