#include "bus/pasteboard.h"

#include <algorithm>


namespace vantrel {

std::vector<std::string> Pasteboard::types() const {
  std::vector<std::string> result = declared_;
  for (const auto& [type, bytes] : contents_) {
    if (std::find(result.begin(), result.end(), type) == result.end()) result.push_back(type);
  }
  return result;
}

const Payload* Pasteboard::textForType(const std::string& type) const {
  const auto found = contents_.find(type);
  if (found == contents_.end() || !found->second.isValidUtf8()) return nullptr;
  return &found->second;
}

std::optional<std::string_view> Pasteboard::stringForType(const std::string& type) const {
  const Payload* text = textForType(type);
  if (text == nullptr) return std::nullopt;
  return text->bytes();
}

void Pasteboard::declareTypes(const std::vector<std::string>& types) {
  contents_.clear();
  declared_ = types;
  ++change_count_;
}

bool Pasteboard::setStringForType(std::string text, const std::string& type) {
  return setTextForType(Payload(std::move(text)), type);
}

bool Pasteboard::setTextForType(Payload text, const std::string& type) {
  if (std::find(declared_.begin(), declared_.end(), type) == declared_.end()) return false;
  contents_[type] = std::move(text);
  return true;
}

}  // namespace vantrel
