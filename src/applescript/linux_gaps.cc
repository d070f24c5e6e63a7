#include "applescript/linux_gaps.h"

#include <algorithm>
#include <utility>

#include "applescript/error_position.h"
#include "applescript/parser.h"

namespace vantrel {
namespace {

using applescript::Block;
using applescript::Expr;
using applescript::ExprKind;
using applescript::Program;
using applescript::SourceRange;
using applescript::Stmt;
using applescript::StmtKind;

class GapFinder {
 public:
  explicit GapFinder(std::string_view source) : source_(source) {}

  void Walk(const Program& program) {
    for (const applescript::Property& property : program.properties) Walk(*property.initial);
    for (const applescript::Handler& handler : program.handlers) Walk(handler.body);
    Walk(program.run);
  }

  std::vector<std::pair<std::size_t, std::string>> found;  // where in the source, and what

 private:
  void Walk(const Block& block) {
    for (const auto& statement : block) Walk(*statement);
  }

  void Walk(const Stmt& statement) {
    switch (statement.kind) {
      case StmtKind::kUnsupported:
        Add(statement.range, "the command “" + statement.variable + "” is not supported on Linux");
        break;
      case StmtKind::kTellApplication:
        // Its block is the application's and is not read: only the tell itself counts.
        Add(statement.range, Written({statement.range.begin, statement.value->range.end}) +
                                 ": the application is not available on Linux");
        return;
      default: break;
    }
    for (const applescript::ExprPtr* expr : {&statement.target, &statement.value, &statement.number, &statement.limit}) {
      if (*expr) Walk(**expr);
    }
    for (const applescript::IfBranch& branch : statement.branches) {
      if (branch.condition) Walk(*branch.condition);
      Walk(branch.body);
    }
    Walk(statement.body);
    Walk(statement.handler_body);
  }

  void Walk(const Expr& expr) {
    if (expr.kind == ExprKind::kShellScript && expr.administrator_privileges) {
      Add(expr.range, "do shell script with administrator privileges is not supported on Linux");
    }
    for (const applescript::ExprPtr& child : expr.children) Walk(*child);
    if (expr.receiver) Walk(*expr.receiver);
    if (expr.object) Walk(*expr.object);
  }

  std::string Written(const SourceRange& range) const {
    return std::string(source_.substr(range.begin, range.end - range.begin));
  }

  void Add(const SourceRange& range, const std::string& what) { found.emplace_back(range.begin, what); }

  std::string_view source_;
};

}  // namespace

std::vector<std::string> StatementsThatFailOnLinux(std::string_view source) {
  applescript::Result<Program> program = applescript::ParseScript(source);
  if (!program.ok()) return {};
  GapFinder finder(source);
  finder.Walk(program.value());
  // In the order of the source, as a person reads it.
  std::sort(finder.found.begin(), finder.found.end());
  std::vector<std::string> gaps;
  for (const auto& [offset, what] : finder.found) {
    const SourcePosition position = PositionAt(source, offset);
    gaps.push_back("line " + std::to_string(position.line) + ", column " + std::to_string(position.column) + ": " +
                   what);
  }
  return gaps;
}

}  // namespace vantrel
