// Errors as values with their context: which system call failed, on which
// path, with which errno. A caller logs Describe() or tests error().error.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vantrel {

struct SystemError {
  std::string call;  // "open", "rename", "posix_spawn", ...
  std::string path;  // what the call was about; empty when it names nothing
  int error = 0;     // the errno it set

  // Taken right after the failed call, before anything else can touch errno.
  static SystemError FromErrno(std::string call, std::string path = {}) {
    return SystemError{std::move(call), std::move(path), errno};
  }

  // "open /x/y: No such file or directory"; without a path "pipe2: Too many open files".
  std::string Describe() const;
};

// A value of T, or the SystemError that kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(SystemError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on ok().
  T& operator*() & { return std::get<0>(state_); }
  const T& operator*() const& { return std::get<0>(state_); }
  T&& operator*() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }

  // Only when !ok().
  const SystemError& error() const { return std::get<1>(state_); }

  // The value, or `fallback` where there is none (as std::optional's).
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, SystemError> state_;
};

// Success, or the SystemError of the step that failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(SystemError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  // Only when !ok().
  const SystemError& error() const { return *error_; }

 private:
  std::optional<SystemError> error_;
};

using Status = Result<void>;

}  // namespace vantrel
