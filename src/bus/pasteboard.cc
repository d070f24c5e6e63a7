#include "bus/pasteboard.h"

#include <algorithm>

#include "platform/log.h"

namespace vantrel {

std::vector<std::string> Pasteboard::types() const {
  std::vector<std::string> result = declared_;
  for (const auto& [type, bytes] : contents_) {
    if (std::find(result.begin(), result.end(), type) == result.end()) result.push_back(type);
  }
  return result;
}

const Payload* Pasteboard::TextForType(const std::string& type) const {
  const auto found = contents_.find(type);
  if (found == contents_.end()) return nullptr;
  const Result<bool> valid = found->second.IsValidUtf8();
  if (!valid) NSLog("Cannot read the pasteboard's " + type + ": " + valid.error().Describe());
  return valid && *valid ? &found->second : nullptr;
}

std::optional<std::string_view> Pasteboard::stringForType(const std::string& type) const {
  const Payload* text = TextForType(type);
  if (text == nullptr) return std::nullopt;
  const Result<std::string_view> bytes = text->Bytes();
  if (!bytes) {
    NSLog("Cannot read the pasteboard's " + type + ": " + bytes.error().Describe());
    return std::nullopt;
  }
  return *bytes;
}

void Pasteboard::declareTypes(const std::vector<std::string>& types) {
  contents_.clear();
  declared_ = types;
  ++change_count_;
}

bool Pasteboard::setStringForType(std::string text, const std::string& type) {
  return SetTextForType(Payload(std::move(text)), type);
}

bool Pasteboard::SetTextForType(Payload text, const std::string& type) {
  if (std::find(declared_.begin(), declared_.end(), type) == declared_.end()) return false;
  contents_[type] = std::move(text);
  return true;
}

}  // namespace vantrel
