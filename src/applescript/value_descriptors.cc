/*
 * Converts values to Apple event descriptors and back by recursive descent, one call per nested
 * list or record level. The two directions treat trouble differently: reading returns an error
 * that abandons the whole conversion, while writing has no error result and so puts a substitute
 * in place of what it cannot convert. Records travel as one flat list of alternating labels and
 * values, which the writer builds and the record reader takes apart.
 */
#include "applescript/value_descriptors.h"

#include <cstring>

#include "applescript/stack_guard.h"

namespace vantrel::applescript {
namespace {

// Gives nullopt unless the data is exactly as long as T, so a short or overlong descriptor is
// refused rather than misread.
template <typename T>
std::optional<T> Scalar(const AppleEventDescriptor& descriptor) {
  if (descriptor.data().size() != sizeof(T)) return std::nullopt;
  T value;
  // Copied bytewise because the data need not be aligned for T.
  std::memcpy(&value, descriptor.data().data(), sizeof value);
  return value;
}

ScriptError CantMakeData() { return MakeError(kErrorCantMakeType, "Can’t make some data into the expected type."); }

Result<Value> RecordFromDescriptor(const AppleEventDescriptor& descriptor) {
  auto record = std::make_shared<RecordData>();
  // Descriptor items count from 1, not 0.
  for (long i = 1; i <= descriptor.numberOfItems(); ++i) {
    const OSType keyword = descriptor.keywordForDescriptorAtIndex(i);
    const AppleEventDescriptor entry = *descriptor.descriptorAtIndex(i);
    if (keyword != keyASUserRecordFields) {
      record->labels.push_back(FourCharCodeString(keyword));
      // A label is already stored here without its value; a failure returns at once and drops the
      // half-built record, so labels and values stay paired in any record handed out.
      ASSIGN_OR_RETURN(Value value, ValueFromDescriptor(entry));
      record->values.push_back(std::move(value));
      continue;
    }
    // Alternating label texts and values.
    for (long k = 1; k + 1 <= entry.numberOfItems(); k += 2) {
      const std::optional<std::string> label = entry.descriptorAtIndex(k)->stringValue();
      if (!label) return CantMakeData();
      record->labels.push_back(*label);
      ASSIGN_OR_RETURN(Value value, ValueFromDescriptor(*entry.descriptorAtIndex(k + 1)));
      record->values.push_back(std::move(value));
    }
  }
  return Value(std::move(record));
}

}  // namespace

AppleEventDescriptor DescriptorFromValue(const Value& value) {
  if (const Text* text = value.text()) return AppleEventDescriptor::descriptorWithString(std::string(text->str()));
  if (const Integer* integer = value.integer()) {
    return AppleEventDescriptor::descriptorWithInt32(static_cast<std::int32_t>(*integer));
  }
  if (const double* real = value.real()) return AppleEventDescriptor::descriptorWithDouble(*real);
  if (const bool* boolean = value.boolean()) return AppleEventDescriptor::descriptorWithBoolean(*boolean);
  // Comes after the scalars and before the recursive kinds: nesting too deep for the stack, such
  // as a list that holds itself, is cut off with missing value.
  if (value.missing() || StackNearlyExhausted()) {
    return AppleEventDescriptor::missingValueDescriptor();
  }
  if (const List* list = value.list()) {
    AppleEventDescriptor descriptor = AppleEventDescriptor::listDescriptor();
    // Index 0 appends, which keeps the items in order.
    for (const Value& item : (*list)->items) descriptor.insertDescriptor(DescriptorFromValue(item), 0);
    return descriptor;
  }
  if (!value.record()) {
    // Dates, files and constants leave as the text they read as, script objects as their name.
    Result<Text> text = CoerceToText(value, "");
    return AppleEventDescriptor::descriptorWithString(text.ok() ? std::string(text.value().str()) : SourceForm(value));
  }
  const RecordData& record = **value.record();
  // {a:1, b:2} becomes the list "a", 1, "b", 2 under a single keyword.
  AppleEventDescriptor fields = AppleEventDescriptor::listDescriptor();
  for (std::size_t i = 0; i < record.labels.size(); ++i) {
    fields.insertDescriptor(AppleEventDescriptor::descriptorWithString(record.labels[i]), 0);
    fields.insertDescriptor(DescriptorFromValue(record.values[i]), 0);
  }
  AppleEventDescriptor descriptor = AppleEventDescriptor::recordDescriptor();
  descriptor.setParamDescriptor(fields, keyASUserRecordFields);
  return descriptor;
}

Result<Value> ValueFromDescriptor(const AppleEventDescriptor& descriptor) {
  // Nesting depth is set by the incoming descriptor, so it is checked on each level.
  if (StackNearlyExhausted()) return MakeError(kErrorStackOverflow, "Stack overflow.");
  switch (descriptor.descriptorType()) {
    case typeUnicodeText:
    case typeUTF8Text:
    case FourCharCode("TEXT"): return MakeText(*descriptor.stringValue());
    case typeSInt16:
      // Sixteen bits always fit AppleScript's integer range; the 32-bit case below may not, so
      // 536870912 becomes a real there.
      if (auto number = Scalar<std::int16_t>(descriptor)) return Value(Integer{*number});
      // A wrong data size leaves the switch and ends in the same error as an unknown type.
      break;
    case typeSInt32:
      if (auto number = Scalar<std::int32_t>(descriptor)) return NumberFromInteger(*number);
      break;
    case typeIEEE64BitFloatingPoint:
      if (auto number = Scalar<double>(descriptor)) return Value(*number);
      break;
    case typeBoolean:
      if (descriptor.data().size() == 1) return Value(descriptor.data()[0] != 0);
      break;
    case typeTrue:
    // The type alone carries the answer; no data is read.
    case typeFalse: return Value(descriptor.descriptorType() == typeTrue);
    case cMissingValue:
    case typeNull: return Value(MissingValue{});
    case typeAEList: {
      std::vector<Value> items;
      for (long i = 1; i <= descriptor.numberOfItems(); ++i) {
        ASSIGN_OR_RETURN(Value item, ValueFromDescriptor(*descriptor.descriptorAtIndex(i)));
        items.push_back(std::move(item));
      }
      return MakeList(std::move(items));
    }
    case typeAERecord: return RecordFromDescriptor(descriptor);
    default: break;
  }
  return CantMakeData();
}

}  // namespace vantrel::applescript
