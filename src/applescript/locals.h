// The values of a handler's locals, by slot.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "applescript/value.h"

namespace vantrel::applescript {

// Most handlers have a few locals, which are kept in the frame itself: a
// call then allocates nothing for them. Unset until the handler sets them.
class Locals {
 public:
  // Once, on an empty frame.
  void resize(std::size_t count) {
    size_ = count;
    if (count > kInline) heap_.resize(count);
  }
  std::size_t size() const { return size_; }
  std::optional<Value>& operator[](std::size_t slot) { return data()[slot]; }
  const std::optional<Value>& operator[](std::size_t slot) const { return data()[slot]; }

  void CopyFrom(const Locals& other) {
    resize(other.size());
    for (std::size_t i = 0; i < size_; ++i) (*this)[i] = other[i];
  }

 private:
  static constexpr std::size_t kInline = 6;

  std::optional<Value>* data() { return size_ > kInline ? heap_.data() : inline_.data(); }
  const std::optional<Value>* data() const { return size_ > kInline ? heap_.data() : inline_.data(); }

  std::size_t size_ = 0;
  std::array<std::optional<Value>, kInline> inline_;
  std::vector<std::optional<Value>> heap_;
};

}  // namespace vantrel::applescript
