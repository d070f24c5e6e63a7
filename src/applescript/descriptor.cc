// NSAppleEventDescriptor: construction, lists, records, events, text values
// and the printed form the Mac's descriptions use.
#include <bit>
#include <cstring>

#include "applescript/apple_script.h"
#include "applescript/text.h"
#include "applescript/value.h"
#include "base/strings.h"
#include "base/utf16.h"

namespace vantrel {
namespace {

// 'utxt' holds UTF-16 in the machine's own byte order.
constexpr ByteOrder kNativeOrder =
    std::endian::native == std::endian::big ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;

template <typename T>
std::string BytesOf(T value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

template <typename T>
std::optional<T> ValueOf(const std::string& bytes) {
  if (bytes.size() != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

std::string CodeText(OSType code) { return "'" + FourCharCodeString(code) + "'"; }

bool IsPrintable(const std::string& bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "$";
  for (char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out + "$";
}

}  // namespace

std::string FourCharCodeString(OSType code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

AppleEventDescriptor::AppleEventDescriptor() : type_(typeNull) {}

AppleEventDescriptor AppleEventDescriptor::listDescriptor() { return AppleEventDescriptor(typeAEList, {}); }

AppleEventDescriptor AppleEventDescriptor::recordDescriptor() { return AppleEventDescriptor(typeAERecord, {}); }

AppleEventDescriptor AppleEventDescriptor::descriptorWithString(const std::string& text) {
  AppleEventDescriptor descriptor(typeUnicodeText, ReplaceInvalidUtf8(text));
  descriptor.utf8_ = true;
  return descriptor;
}

std::string AppleEventDescriptor::data() const { return utf8_ ? Utf16FromUtf8(data_, kNativeOrder) : data_; }

bool AppleEventDescriptor::operator==(const AppleEventDescriptor& other) const {
  if (type_ != other.type_ || items_ != other.items_ || attributes_ != other.attributes_) return false;
  return utf8_ == other.utf8_ ? data_ == other.data_ : data() == other.data();
}

AppleEventDescriptor AppleEventDescriptor::descriptorWithInt32(std::int32_t value) {
  return AppleEventDescriptor(typeSInt32, BytesOf(value));
}

AppleEventDescriptor AppleEventDescriptor::descriptorWithDouble(double value) {
  return AppleEventDescriptor(typeIEEE64BitFloatingPoint, BytesOf(value));
}

AppleEventDescriptor AppleEventDescriptor::descriptorWithBoolean(bool value) {
  return AppleEventDescriptor(typeBoolean, std::string(1, value ? '\1' : '\0'));
}

AppleEventDescriptor AppleEventDescriptor::missingValueDescriptor() { return AppleEventDescriptor(cMissingValue, {}); }

AppleEventDescriptor AppleEventDescriptor::initWithDescriptorType(OSType type, const void* bytes, std::size_t length) {
  return AppleEventDescriptor(type, length == 0 ? std::string() : std::string(static_cast<const char*>(bytes), length));
}

AppleEventDescriptor AppleEventDescriptor::initWithEventClass(OSType eventClass, OSType eventID,
                                                              const AppleEventDescriptor& targetDescriptor,
                                                              std::int16_t returnID, std::int32_t transactionID) {
  AppleEventDescriptor event(typeAppleEvent, {});
  event.attributes_ = {
      {keyEventClassAttr, AppleEventDescriptor(typeType, BytesOf(eventClass))},
      {keyEventIDAttr, AppleEventDescriptor(typeType, BytesOf(eventID))},
      {keyAddressAttr, targetDescriptor},
      {keyReturnIDAttr, AppleEventDescriptor(typeSInt16, BytesOf(returnID))},
      {keyTransactionIDAttr, AppleEventDescriptor(typeSInt32, BytesOf(transactionID))},
  };
  return event;
}

void AppleEventDescriptor::insertDescriptor(const AppleEventDescriptor& descriptor, long index) {
  if (type_ != typeAEList) return;
  const long count = numberOfItems();
  if (index == 0 || index == count + 1) {
    items_.emplace_back(0, descriptor);
  } else if (index >= 1 && index <= count) {
    items_[static_cast<std::size_t>(index - 1)].second = descriptor;
  }
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::descriptorAtIndex(long index) const {
  if (index < 1 || index > numberOfItems()) return std::nullopt;
  return items_[static_cast<std::size_t>(index - 1)].second;
}

OSType AppleEventDescriptor::keywordForDescriptorAtIndex(long index) const {
  if (type_ == typeAEList || index < 1 || index > numberOfItems()) return 0;
  return items_[static_cast<std::size_t>(index - 1)].first;
}

const AppleEventDescriptor* AppleEventDescriptor::Find(const Entries& entries, OSType keyword) const {
  for (const auto& [key, descriptor] : entries) {
    if (key == keyword) return &descriptor;
  }
  return nullptr;
}

void AppleEventDescriptor::setParamDescriptor(const AppleEventDescriptor& descriptor, OSType keyword) {
  if (type_ != typeAERecord && type_ != typeAppleEvent) return;
  for (auto& [key, existing] : items_) {
    if (key == keyword) {
      existing = descriptor;
      return;
    }
  }
  items_.emplace_back(keyword, descriptor);
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::paramDescriptorForKeyword(OSType keyword) const {
  if (type_ != typeAERecord && type_ != typeAppleEvent) return std::nullopt;
  const AppleEventDescriptor* found = Find(items_, keyword);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::attributeDescriptorForKeyword(OSType keyword) const {
  const AppleEventDescriptor* found = Find(attributes_, keyword);
  if (found == nullptr) return std::nullopt;
  return *found;
}

OSType AppleEventDescriptor::eventClass() const {
  const AppleEventDescriptor* found = Find(attributes_, keyEventClassAttr);
  return found ? ValueOf<OSType>(found->data()).value_or(0) : 0;
}

OSType AppleEventDescriptor::eventID() const {
  const AppleEventDescriptor* found = Find(attributes_, keyEventIDAttr);
  return found ? ValueOf<OSType>(found->data()).value_or(0) : 0;
}

std::int16_t AppleEventDescriptor::returnID() const {
  const AppleEventDescriptor* found = Find(attributes_, keyReturnIDAttr);
  return found ? ValueOf<std::int16_t>(found->data()).value_or(0) : 0;
}

std::int32_t AppleEventDescriptor::transactionID() const {
  const AppleEventDescriptor* found = Find(attributes_, keyTransactionIDAttr);
  return found ? ValueOf<std::int32_t>(found->data()).value_or(0) : 0;
}

std::optional<std::string> AppleEventDescriptor::stringValue() const {
  switch (type_) {
    case typeUnicodeText: return utf8_ ? data_ : Utf8FromUtf16(data_, kNativeOrder);
    case typeUTF8Text:
    case FourCharCode("TEXT"): return ReplaceInvalidUtf8(data_);
    case typeSInt32:
      if (auto value = ValueOf<std::int32_t>(data_)) return std::to_string(*value);
      return std::nullopt;
    case typeSInt16:
      if (auto value = ValueOf<std::int16_t>(data_)) return std::to_string(*value);
      return std::nullopt;
    case typeIEEE64BitFloatingPoint:
      if (auto value = ValueOf<double>(data_)) return applescript::FormatReal(*value);
      return std::nullopt;
    case typeBoolean:
      if (data_.size() != 1) return std::nullopt;
      return data_[0] != 0 ? "true" : "false";
    case typeTrue: return "true";
    case typeFalse: return "false";
    default: return std::nullopt;
  }
}

std::string AppleEventDescriptor::PrintedForm() const {
  auto entries = [](const Entries& entries, bool keyed, std::string prefix) {
    std::string out;
    for (const auto& [key, descriptor] : entries) {
      if (!out.empty()) out += ", ";
      if (keyed) out += prefix + CodeText(key) + ":";
      out += descriptor.PrintedForm();
    }
    return out;
  };
  switch (type_) {
    case typeNull: return "null()";
    case typeAEList: return "[ " + entries(items_, false, "") + " ]";
    case typeAERecord: return "{ " + entries(items_, true, "") + " }";
    case typeAppleEvent: {
      std::string inside = entries(items_, true, "");
      const AppleEventDescriptor* target = Find(attributes_, keyAddressAttr);
      if (target != nullptr) {
        if (!inside.empty()) inside += ", ";
        inside += "&" + CodeText(keyAddressAttr) + ":" + target->PrintedForm();
      }
      return CodeText(eventClass()) + "\\" + CodeText(eventID()) + "{ " + inside + " }";
    }
    case typeSInt32:
    case typeSInt16:
    case typeIEEE64BitFloatingPoint:
      if (std::optional<std::string> number = stringValue()) return *number;
      break;
    case typeUnicodeText:
    case typeUTF8Text: return CodeText(type_) + "(" + Quoted(*stringValue()) + ")";
    default: break;
  }
  const std::string bytes = data();
  if (bytes.empty()) return CodeText(type_);
  return CodeText(type_) + "(" + (IsPrintable(bytes) ? Quoted(bytes) : Hex(bytes)) + ")";
}

std::string AppleEventDescriptor::description() const { return "<NSAppleEventDescriptor: " + PrintedForm() + ">"; }

}  // namespace vantrel
