/*
 * Makes, converts, compares, copies and prints the interpreter's values. Coercions test the kinds
 * of value one after another and hand nested items back to themselves or to each other; one that
 * finds no match ends in CantMakeError, which quotes the value through SourceForm. Number parsing
 * feeds CoerceToNumber, on which the integer and real coercions build. The walks into nested
 * values check the stack first and give up in their own way: an ellipsis, an error, "not equal" or
 * an uncopied value. Script objects are also listed by weak pointer in a registry, which empties
 * those still alive when it is destroyed.
 */
#include "applescript/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "applescript/dates.h"
#include "applescript/stack_guard.h"

namespace vantrel::applescript {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text that reads as a number ("42", " -1.5E+3 "), as `as number` takes it.
std::optional<Value> ParseNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // The form is checked by hand before strtod sees it, since strtod alone would also take "inf",
  // "nan" and hexadecimal.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // Only plain digits can become an integer. A point or an exponent makes a real even of a whole
  // value: "42" is an integer, "42.0" and "4E+1" are reals.
  bool whole = true;
  std::size_t digits = i - digits_start;
  if (i < text.size() && text[i] == '.') {
    whole = false;
    const std::size_t fraction_start = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits += i - fraction_start;
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass, while "", "+" and "."
  // are refused.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    whole = false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // An exponent needs digits of its own: "5e" and "5e+" are not numbers.
    if (i == exponent_start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // A string_view need not end in a NUL, which strtod and strtoll rely on, hence the copy.
  const std::string number(text);
  const double real = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(real)) return std::nullopt;
  // The range is tested on the double before the integer is read; whole numbers beyond it stay
  // reals, as in NumberFromInteger.
  if (whole && real >= static_cast<double>(kMinInteger) && real <= static_cast<double>(kMaxInteger)) {
    return Value(static_cast<Integer>(std::strtoll(number.c_str(), nullptr, 10)));
  }
  return Value(real);
}

// Integers, reals, booleans and constants reach the last branch, where CoerceToText cannot fail. A
// new kind of value needs a branch here or there: CoerceToText's error is itself built from the
// source form, so the two would call each other until the stack runs low.
void AppendSourceForm(const Value& value, std::string* out) {
  // Only the innermost part is cut short; the callers still close their braces.
  if (StackNearlyExhausted()) {
    *out += "…";
    return;
  }
  if (const Text* text = value.text()) {
    *out += '"';
    // Going byte by byte cannot split a character, because the bytes of a multi-byte UTF-8
    // sequence are all 0x80 or above and never equal a quote or backslash.
    for (char c : text->str()) {
      if (c == '"' || c == '\\') *out += '\\';
      *out += c;
    }
    *out += '"';
  } else if (const List* list = value.list()) {
    *out += '{';
    for (std::size_t i = 0; i < (*list)->items.size(); ++i) {
      if (i > 0) *out += ", ";
      AppendSourceForm((*list)->items[i], out);
    }
    *out += '}';
  } else if (const Record* record = value.record()) {
    *out += '{';
    for (std::size_t i = 0; i < (*record)->labels.size(); ++i) {
      if (i > 0) *out += ", ";
      *out += (*record)->labels[i] + ':';
      AppendSourceForm((*record)->values[i], out);
    }
    *out += '}';
  } else if (value.missing()) {
    *out += "missing value";
  } else if (const Date* date = value.date()) {
    *out += "date \"" + DateText(*date) + "\"";
  } else if (const FileRef* file = value.file()) {
    *out += "file \"" + std::string(file->path.str()) + "\"";
  } else if (const ScriptObject* script = value.script()) {
    *out += (*script)->name.empty() ? "«script»" : "«script " + (*script)->name + "»";
  } else {
    *out += CoerceToText(value, "").value().str();
  }
}

// Joined piece by piece: each item's characters are known already, and only
// the joints are looked at again.
Result<Text> JoinAsText(const List& list, std::string_view delimiter) {
  Text out;
  const Text between{std::string(delimiter)};
  // Texts, as the items nearly always are, tell the size of the whole first.
  std::size_t bytes = 0;
  bool wide = !between.ascii();
  for (const Value& item : list->items) {
    const Text* text = item.text();
    // The first item that is not text ends the estimate. The size is only a hint, and Append still
    // grows the text when it falls short.
    if (text == nullptr) break;
    // This counts one delimiter more than is used: "ab" and "c" joined by ", " reserve 7 bytes and
    // fill 5.
    bytes += text->str().size() + between.str().size();
    wide = wide || !text->ascii();
  }
  if (bytes > 0) out.Reserve(bytes, wide);
  for (std::size_t i = 0; i < list->items.size(); ++i) {
    if (StackNearlyExhausted()) return MakeError(kErrorStackOverflow, "Stack overflow.");
    if (i > 0) out.Append(between);
    if (const Text* text = list->items[i].text()) {
      out.Append(*text);
      continue;
    }
    // Nested lists are joined with the same delimiter, so {1, {2, 3}} with "-" gives "1-2-3". An
    // item with no text form, such as a record, fails the whole join.
    ASSIGN_OR_RETURN(const Text item, CoerceToText(list->items[i], delimiter));
    out.Append(item);
  }
  return out;
}

}  // namespace

Value MakeText(std::string utf8) { return Value(Text(std::move(utf8))); }

// Script objects that hold each other through their values would keep each other alive for good;
// dropping the values breaks such cycles.
ScriptObjects::~ScriptObjects() {
  // Emptying one object may free others; each is taken while it still lives.
  for (const std::weak_ptr<ScriptObjectData>& weak : objects_) {
    // The swap leaves the object's own vector empty before the old values are destroyed at the end
    // of the statement, so whatever their destruction sets off finds it already empty.
    if (ScriptObject object = weak.lock()) std::vector<Value>().swap(object->values);
  }
}

ScriptObject ScriptObjects::Make(const Program* program, std::string name) {
  auto object = std::make_shared<ScriptObjectData>();
  object->program = program;
  // DeepCopy registers its copies through this pointer, so the registry must outlive any copying
  // of the object.
  object->registry = this;
  object->name = std::move(name);
  return Track(std::move(object));
}

// Copies member by member, registry pointer included. Nested values are not duplicated here;
// DeepCopy does that afterwards.
ScriptObject ScriptObjects::Copy(const ScriptObjectData& original) {
  return Track(std::make_shared<ScriptObjectData>(original));
}

// The objects already freed are forgotten whenever the list would grow.
ScriptObject ScriptObjects::Track(ScriptObject object) {
  // Erasing keeps the capacity, so a sweep that drops anything leaves room for the push below
  // without reallocating.
  if (objects_.size() == objects_.capacity()) {
    std::erase_if(objects_, [](const std::weak_ptr<ScriptObjectData>& weak) { return weak.expired(); });
  }
  objects_.push_back(object);
  return object;
}

// The caller folds the name first, as the comparison is exact. names[i] belongs to values[i], and
// the pointer returned holds only until values is resized or replaced.
Value* ScriptObjectData::Find(std::string_view folded_name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == folded_name) return &values[i];
  }
  return nullptr;
}

Value MakeList(std::vector<Value> items) {
  auto list = std::make_shared<ListData>();
  list->items = std::move(items);
  return Value(std::move(list));
}

Value NumberFromInteger(Integer value) {
  if (value < kMinInteger || value > kMaxInteger) return Value(static_cast<double>(value));
  return Value(value);
}

std::string_view TypeClassName(TypeClass type) {
  switch (type) {
    case TypeClass::kText: return "text";
    case TypeClass::kInteger: return "integer";
    case TypeClass::kReal: return "real";
    case TypeClass::kNumber: return "number";
    case TypeClass::kList: return "list";
    case TypeClass::kBoolean: return "boolean";
    case TypeClass::kRecord: return "record";
  }
  return "";
}

std::string FormatReal(double value) {
  // Negative zero compares equal to 0 as well, so it prints without a sign.
  if (value == 0) return "0.0";
  // NaN is the one value unequal to itself. Infinities get a finite text that ParseNumber can read
  // back.
  if (!std::isfinite(value)) return value != value ? "NaN" : value > 0 ? "1.0E+308" : "-1.0E+308";
  char buffer[64];
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e4 || magnitude < 1e-4) {
    // Twelve significant digits, trailing zeros trimmed to one: 1.2345E+4.
    std::snprintf(buffer, sizeof buffer, "%.11e", value);
    std::string text(buffer);
    const std::size_t e = text.find('e');
    // The format always writes a point, which is where the trimming stops: 12345 goes from
    // "1.23450000000e+04" to the mantissa "1.2345", and 100000 keeps "1.0".
    std::string mantissa = text.substr(0, e);
    while (mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '.') mantissa.pop_back();
    // Reading the exponent as a number drops its padding: "+04" becomes 4, and the sign is written
    // again below.
    const int exponent = std::atoi(text.c_str() + e + 1);
    return mantissa + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
  }
  // Between 1e-4 and 1e4 this format never switches to an exponent. It drops trailing zeros, so 42
  // comes out as "42" and needs the ".0" to still read as a real.
  std::snprintf(buffer, sizeof buffer, "%.12g", value);
  std::string text(buffer);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string SourceForm(const Value& value) {
  std::string out;
  AppendSourceForm(value, &out);
  return out;
}

ScriptError CantMakeError(const Value& value, std::string_view type_name) {
  return MakeError(kErrorCantMakeType,
                   "Can’t make " + SourceForm(value) + " into type " + std::string(type_name) + ".");
}

// The delimiter matters only for lists, and an empty list gives empty text. Records and scripts
// have no text form and end in the error.
Result<Text> CoerceToText(const Value& value, std::string_view delimiter) {
  if (const Text* text = value.text()) return *text;
  if (const Integer* integer = value.integer()) return Text(std::to_string(*integer));
  if (const double* real = value.real()) return Text(FormatReal(*real));
  if (const bool* boolean = value.boolean()) return Text(*boolean ? "true" : "false");
  if (value.missing()) return Text("missing value");
  if (const Date* date = value.date()) return Text(DateText(*date));
  if (const FileRef* file = value.file()) return file->path;
  if (const Constant* constant = value.constant()) return Text(constant->name);
  if (const List* list = value.list()) {
    return JoinAsText(*list, delimiter);
  }
  return CantMakeError(value, "text");
}

Result<Value> CoerceToNumber(const Value& value) {
  if (value.IsNumber()) return value;
  // Months and weekdays count: `month of d as integer`.
  if (const Constant* constant = value.constant(); constant && constant->number > 0) return Value(constant->number);
  if (const Text* text = value.text()) {
    if (std::optional<Value> number = ParseNumber(text->str())) return *number;
  }
  if (const List* list = value.list(); list && (*list)->items.size() == 1 && !StackNearlyExhausted()) {
    Result<Value> item = CoerceToNumber((*list)->items[0]);
    // An inner failure is dropped so that the error below quotes the value as the caller gave it:
    // {"x"}, not "x".
    if (item.ok()) return item;
  }
  return CantMakeError(value, "number");
}

// Text and one-item lists arrive by way of CoerceToNumber, so "2.5" gives 2 and "3.5" gives 4.
Result<Integer> CoerceToInteger(const Value& value) {
  if (const Integer* integer = value.integer()) return *integer;
  Result<Value> number = CoerceToNumber(value);
  if (number.ok()) {
    if (const Integer* integer = number.value().integer()) return *integer;
    // Halves go to the even neighbour, as the Mac rounds.
    const double rounded = std::nearbyint(*number.value().real());
    // Checked while still a double, because casting one that does not fit is undefined. NaN fails
    // both comparisons and ends in the error.
    if (rounded >= static_cast<double>(kMinInteger) && rounded <= static_cast<double>(kMaxInteger)) {
      return static_cast<Integer>(rounded);
    }
  }
  return CantMakeError(value, "integer");
}

Result<bool> CoerceToBoolean(const Value& value) {
  if (const bool* boolean = value.boolean()) return *boolean;
  if (const Text* text = value.text()) {
    // Case is ignored but spaces are not trimmed, unlike in ParseNumber: "TRUE" passes, " true"
    // does not.
    const std::string folded = FoldCase(text->str());
    if (folded == "true") return true;
    if (folded == "false") return false;
  }
  // Only the integers 0 and 1 count; the real 1.0 is refused.
  if (const Integer* integer = value.integer(); integer && (*integer == 0 || *integer == 1)) return *integer == 1;
  if (const List* list = value.list(); list && (*list)->items.size() == 1 && !StackNearlyExhausted()) {
    Result<bool> item = CoerceToBoolean((*list)->items[0]);
    if (item.ok()) return item;
  }
  return CantMakeError(value, "boolean");
}

Result<Value> Coerce(const Value& value, TypeClass type, std::string_view delimiter) {
  switch (type) {
    case TypeClass::kText: {
      ASSIGN_OR_RETURN(Text text, CoerceToText(value, delimiter));
      return Value(std::move(text));
    }
    case TypeClass::kInteger: {
      // Only `as` turns a boolean into a number: true + 1 is still an error.
      if (const bool* boolean = value.boolean()) return Value(Integer{*boolean});
      ASSIGN_OR_RETURN(const Integer integer, CoerceToInteger(value));
      return Value(integer);
    }
    // Booleans fail here, since CoerceToNumber does not take them; the error is made anew to name
    // "real" instead of "number".
    case TypeClass::kReal: {
      Result<Value> number = CoerceToNumber(value);
      if (!number.ok()) return CantMakeError(value, "real");
      if (const Integer* integer = number.value().integer()) return Value(static_cast<double>(*integer));
      return number;
    }
    case TypeClass::kNumber:
      if (const bool* boolean = value.boolean()) return Value(Integer{*boolean});
      return CoerceToNumber(value);
    case TypeClass::kList:
      if (value.list()) return value;
      // The labels are lost: {a:1, b:2} becomes {1, 2}. Other values that are not lists become a
      // list of one item.
      if (const Record* record = value.record()) return MakeList((*record)->values);
      return MakeList({value});
    case TypeClass::kBoolean: {
      ASSIGN_OR_RETURN(const bool boolean, CoerceToBoolean(value));
      return Value(boolean);
    }
    case TypeClass::kRecord:
      if (value.record()) return value;
      return CantMakeError(value, "record");
  }
  return CantMakeError(value, TypeClassName(type));
}

bool ValuesEqual(const Value& a, const Value& b, const TextRules& rules) {
  if (a.IsNumber() && b.IsNumber()) {
    // Two integers are compared exactly; a mixed pair goes through double, so 1 equals 1.0.
    if (a.integer() && b.integer()) return *a.integer() == *b.integer();
    const double x = a.integer() ? static_cast<double>(*a.integer()) : *a.real();
    const double y = b.integer() ? static_cast<double>(*b.integer()) : *b.real();
    return x == y;
  }
  // Nothing is coerced, so "1" never equals 1. The branches below rely on this check when they
  // read b as the same kind as a.
  if (a.index() != b.index()) return false;
  if (StackNearlyExhausted()) return false;
  if (const Text* text = a.text()) {
    return CompareText(text->str(), b.text()->str(), rules) == 0;
  }
  if (const List* list = a.list()) {
    const std::vector<Value>& x = (*list)->items;
    const std::vector<Value>& y = (*b.list())->items;
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!ValuesEqual(x[i], y[i], rules)) return false;
    }
    return true;
  }
  if (const Record* record = a.record()) {
    // Order does not matter: {a:1, b:2} equals {b:2, a:1}. Searching one way suffices because the
    // counts match, provided no label occurs twice in a record. Labels ignore case whatever the
    // rules say.
    const RecordData& x = **record;
    const RecordData& y = **b.record();
    if (x.labels.size() != y.labels.size()) return false;
    for (std::size_t i = 0; i < x.labels.size(); ++i) {
      bool found = false;
      for (std::size_t k = 0; k < y.labels.size() && !found; ++k) {
        found = FoldCase(x.labels[i]) == FoldCase(y.labels[k]) && ValuesEqual(x.values[i], y.values[k], rules);
      }
      if (!found) return false;
    }
    return true;
  }
  if (const bool* boolean = a.boolean()) return *boolean == *b.boolean();
  if (const Date* date = a.date()) return date->seconds == b.date()->seconds;
  if (const FileRef* file = a.file()) return file->path.str() == b.file()->path.str();
  if (const Constant* constant = a.constant()) return FoldCase(constant->name) == FoldCase(b.constant()->name);
  // Scripts are compared by identity, so a copy does not equal its original.
  if (const ScriptObject* script = a.script()) return *script == *b.script();
  return true;  // missing value
}

// Nothing remembers what was already copied: a list held in two places becomes two separate lists.
Value DeepCopy(const Value& value) {
  if (StackNearlyExhausted()) return value;
  if (const List* list = value.list()) {
    std::vector<Value> items;
    items.reserve((*list)->items.size());
    for (const Value& item : (*list)->items) items.push_back(DeepCopy(item));
    return MakeList(std::move(items));
  }
  if (const Record* record = value.record()) {
    auto copy = std::make_shared<RecordData>();
    copy->labels = (*record)->labels;
    for (const Value& item : (*record)->values) copy->values.push_back(DeepCopy(item));
    return Value(std::move(copy));
  }
  if (const ScriptObject* script = value.script()) {
    // The registry makes the copy so that its destructor can empty this object too. Each property
    // is then replaced by a deep copy, which parts it from the original's.
    ScriptObject copy = (*script)->registry->Copy(**script);
    for (Value& property : copy->values) property = DeepCopy(property);
    return Value(std::move(copy));
  }
  return value;
}

Constant ClassOf(const Value& value) {
  if (value.text()) return Constant{"text"};
  if (value.integer()) return Constant{"integer"};
  if (value.real()) return Constant{"real"};
  if (value.boolean()) return Constant{"boolean"};
  if (value.list()) return Constant{"list"};
  if (value.record()) return Constant{"record"};
  if (value.date()) return Constant{"date"};
  if (value.file()) return Constant{"file"};
  if (value.script()) return Constant{"script"};
  if (const Constant* constant = value.constant()) return Constant{constant->kind};
  return Constant{"class"};  // missing value's class
}

}  // namespace vantrel::applescript
