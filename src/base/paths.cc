/*
 * Joins and splits paths as plain text, character by character.
 */
#include "base/paths.h"

namespace vantrel {

std::string StringByAppendingPathComponent(const std::string& base, const std::string& component) {
  std::string joined = base.empty() ? component : base + "/" + component;
  std::string out;
  for (const char c : joined) {
    // Folds runs from either part too: "/a/" and "/b" join as "/a///b" and leave as "/a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // The size test keeps a lone "/".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string StringByDeletingLastPathComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : trimmed.substr(0, slash);
}

}  // namespace vantrel
