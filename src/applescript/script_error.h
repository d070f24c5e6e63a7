// The errors a script raises or meets, with AppleScript's numbers, and the
// result type that carries a value or such an error.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vantrel::applescript {

// Error numbers as AppleScript reports them.
inline constexpr int kErrorFileNotFound = -43;
inline constexpr int kErrorNotSourceText = -1752;  // errOSABadStorageType
inline constexpr int kErrorCantMakeType = -1700;
inline constexpr int kErrorParameterMissing = -1701;
inline constexpr int kErrorUnknownMessage = -1708;
inline constexpr int kErrorParametersMismatch = -1721;
inline constexpr int kErrorCantGet = -1728;
inline constexpr int kErrorDefault = -2700;
inline constexpr int kErrorDivideByZero = -2701;
inline constexpr int kErrorNumberTooLarge = -2702;
inline constexpr int kErrorStackOverflow = -2706;
inline constexpr int kErrorSyntax = -2740;
inline constexpr int kErrorExpectedButFound = -2741;
inline constexpr int kErrorUndefinedVariable = -2753;
inline constexpr int kErrorNoResult = -2763;
inline constexpr int kErrorPrivilegeViolation = -10004;
inline constexpr int kErrorCantSet = -10006;
inline constexpr int kErrorApplicationNotAvailable = -10814;

// Byte offsets [begin, end) into the script's source.
struct SourceRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct ScriptError {
  int number = kErrorDefault;
  std::string message;
  // Where in the source it arose; unset until the innermost node that can
  // say so has seen it.
  std::optional<SourceRange> range;
};

inline ScriptError MakeError(int number, std::string message) { return ScriptError{number, std::move(message), {}}; }

// The error is kept on the heap: results sit in every frame of the evaluator's
// recursion, and the stack they take bounds how deep a script may recurse.
// A value and a pointer side by side rather than a variant: a result is moved
// at every step of the evaluator, and this way a move is the value's own.
template <typename T>
class [[nodiscard]] Result {
 public:
  // A copy or a move straight into place: a value taken by value would be
  // moved once more, and values are moved at every step.
  Result(const T& value) : value_(value) {}
  Result(T&& value) : value_(std::move(value)) {}
  template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                    !std::is_same_v<std::decay_t<U>, T> &&
                                                    !std::is_same_v<std::decay_t<U>, ScriptError> &&
                                                    !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : value_(std::forward<U>(value)) {}
  Result(ScriptError error) : error_(std::make_unique<ScriptError>(std::move(error))) {}

  bool ok() const { return error_ == nullptr; }
  T& value() { return value_; }
  ScriptError& error() { return *error_; }

 private:
  T value_{};
  std::unique_ptr<ScriptError> error_;
};

#define VANTREL_AS_CONCAT_INNER(a, b) a##b
#define VANTREL_AS_CONCAT(a, b) VANTREL_AS_CONCAT_INNER(a, b)
#define VANTREL_AS_ASSIGN_OR_RETURN_IMPL(result, lhs, expression) \
  auto result = (expression);                                     \
  if (!result.ok()) return std::move(result.error());             \
  lhs = std::move(result.value())
// Evaluates `expression` (a Result); returns its error from the enclosing
// function, or assigns its value to `lhs` (which may be a declaration).
#define ASSIGN_OR_RETURN(lhs, expression) \
  VANTREL_AS_ASSIGN_OR_RETURN_IMPL(VANTREL_AS_CONCAT(result_, __LINE__), lhs, expression)

}  // namespace vantrel::applescript
