// The values of a handler's locals, by slot.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <vector>

#include "applescript/value.h"

namespace vantrel::applescript {

// Most handlers have a few locals, which are kept in the frame itself: a
// call then allocates nothing for them, and only as many as the handler has
// are made (a frame is made on every call). Unset until the handler sets them.
class Locals {
 public:
  Locals() = default;
  Locals(const Locals&) = delete;
  Locals& operator=(const Locals&) = delete;
  ~Locals() {
    if (size_ > kInline) return;
    for (std::size_t i = 0; i < size_; ++i) data()[i].~Slot();
  }

  // Once, on an empty frame.
  void resize(std::size_t count) {
    size_ = count;
    if (count > kInline) {
      heap_.resize(count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) new (&inline_[i * sizeof(Slot)]) Slot();
  }
  std::size_t size() const { return size_; }
  std::optional<Value>& operator[](std::size_t slot) { return data()[slot]; }
  const std::optional<Value>& operator[](std::size_t slot) const { return data()[slot]; }

  void CopyFrom(const Locals& other) {
    resize(other.size());
    for (std::size_t i = 0; i < size_; ++i) (*this)[i] = other[i];
  }

 private:
  using Slot = std::optional<Value>;
  static constexpr std::size_t kInline = 6;

  Slot* data() { return size_ > kInline ? heap_.data() : std::launder(reinterpret_cast<Slot*>(inline_)); }
  const Slot* data() const {
    return size_ > kInline ? heap_.data() : std::launder(reinterpret_cast<const Slot*>(inline_));
  }

  std::size_t size_ = 0;
  // Raw room, so that a frame does not first clear what its handler never uses.
  alignas(Slot) unsigned char inline_[kInline * sizeof(Slot)];
  std::vector<Slot> heap_;
};

}  // namespace vantrel::applescript
