// What a Services request carries in and out, type name to bytes
// (NSPasteboard).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/payload.h"

namespace vantrel {

inline constexpr char kNSStringPboardType[] = "NSStringPboardType";

class Pasteboard {
 public:
  Pasteboard() = default;
  explicit Pasteboard(std::map<std::string, Payload> contents) : contents_(std::move(contents)) {}

  // The type names on offer.
  std::vector<std::string> types() const;
  // The text under `type`, valid until the pasteboard changes; nullopt when the
  // type is absent or its bytes are not UTF-8 (or a file that cannot be read).
  std::optional<std::string_view> stringForType(const std::string& type) const;
  // The same text where it lies (in a file, for a large selection), checked
  // in pieces without being read in whole; nullptr as for stringForType.
  const Payload* TextForType(const std::string& type) const;
  // Discards everything and announces `types` (with no data yet).
  void declareTypes(const std::vector<std::string>& types);
  // Stores `text` under a declared `type`; false when the type was not declared.
  bool setStringForType(std::string text, const std::string& type);
  // The same for text wherever it lies.
  bool SetTextForType(Payload text, const std::string& type);

  // How many times declareTypes was called: 0 while the pasteboard still
  // holds what the request brought.
  int changeCount() const { return change_count_; }

  // Every type with its bytes; a declared type that got no data is absent here.
  const std::map<std::string, Payload>& contents() const { return contents_; }

 private:
  int change_count_ = 0;
  std::vector<std::string> declared_;
  std::map<std::string, Payload> contents_;
};

}  // namespace vantrel
