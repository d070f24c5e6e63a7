// AppleScript values and the coercions between them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "applescript/script_error.h"
#include "applescript/text.h"
#include "applescript/text_rules.h"

namespace vantrel::applescript {

struct Value;

struct MissingValue {
  bool operator==(const MissingValue&) const = default;
};

// AppleScript's integers span -536870912...536870911; arithmetic that leaves
// that range gives a real, as it does on the Mac.
using Integer = std::int64_t;
inline constexpr Integer kMaxInteger = 536870911;
inline constexpr Integer kMinInteger = -536870912;

// Lists and records are shared, as AppleScript's are: `set b to a` makes b the
// same list, and a change through one shows through the other; `copy` copies.
struct ListData {
  std::vector<Value> items;
};
struct RecordData {
  std::vector<std::string> labels;  // as written; looked up without regard to case
  std::vector<Value> values;
};
using List = std::shared_ptr<ListData>;
using Record = std::shared_ptr<RecordData>;

// A moment, as seconds since 1970 UTC; its parts are read in local time.
struct Date {
  double seconds = 0;
};

// A file by its absolute POSIX path: what POSIX file, file and path to give.
// The path is held as shared text, so that values stay small to move.
struct FileRef {
  Text path;
};

// A named constant: a class (text, list, …), a month or a weekday (with its
// number from 1), a rounding direction or an icon.
// Names are static strings, so that values stay small to move.
struct Constant {
  const char* name;
  Integer number = 0;          // months and weekdays only
  const char* kind = "class";  // what `class of` answers: class, month, weekday, constant
};

struct Program;
class ScriptObjects;

// A script object: its handlers and the current values of its properties.
// Shared as lists are; `copy` copies the properties. The program and the
// registry belong to the compiled script, which outlives every value made
// while it runs.
struct ScriptObjectData {
  const Program* program = nullptr;
  ScriptObjects* registry = nullptr;
  std::string name;                // as written; empty for the script itself
  std::vector<std::string> names;  // the properties' folded names
  std::vector<Value> values;       // and their values
  // The property's value, or null when the object has none of that name.
  Value* Find(std::string_view folded_name);
};
using ScriptObject = std::shared_ptr<ScriptObjectData>;

// Every script object a script makes. An object may hold itself, through a
// property or a list, and so never be freed by counting: the script empties
// them all when it goes. Used on the thread that runs the script.
class ScriptObjects {
 public:
  ScriptObjects() = default;
  ScriptObjects(const ScriptObjects&) = delete;
  ScriptObjects& operator=(const ScriptObjects&) = delete;
  ~ScriptObjects();

  // A new object without properties, or a copy of `original` (its values
  // shared, not copied).
  ScriptObject Make(const Program* program, std::string name);
  ScriptObject Copy(const ScriptObjectData& original);

 private:
  ScriptObject Track(ScriptObject object);

  std::vector<std::weak_ptr<ScriptObjectData>> objects_;
};

struct Value : std::variant<MissingValue, bool, Integer, double, Text, List, Record, Date, FileRef, Constant,
                            ScriptObject> {
  using variant::variant;

  const Text* text() const { return std::get_if<Text>(this); }
  const Integer* integer() const { return std::get_if<Integer>(this); }
  const double* real() const { return std::get_if<double>(this); }
  const bool* boolean() const { return std::get_if<bool>(this); }
  const List* list() const { return std::get_if<List>(this); }
  const Record* record() const { return std::get_if<Record>(this); }
  const Date* date() const { return std::get_if<Date>(this); }
  const FileRef* file() const { return std::get_if<FileRef>(this); }
  const Constant* constant() const { return std::get_if<Constant>(this); }
  const ScriptObject* script() const { return std::get_if<ScriptObject>(this); }
  bool IsNumber() const { return integer() != nullptr || real() != nullptr; }
};

Value MakeText(std::string utf8);
Value MakeList(std::vector<Value> items = {});
// An integer when it is in AppleScript's range, else a real.
Value NumberFromInteger(Integer value);

// The classes a value can be coerced to with `as`.
enum class TypeClass { kText, kInteger, kReal, kNumber, kList, kBoolean, kRecord };
std::string_view TypeClassName(TypeClass type);

// How AppleScript writes a real: "1.5", "10.0", "1.0E+4", "0.333333333333".
std::string FormatReal(double value);

// The value as it appears in AppleScript's messages and results:
// "text" in quotes, {1, 2}, {name:"x"}, missing value, date "…", file "…",
// «script Name».
std::string SourceForm(const Value& value);

// `as`: text, numbers and lists are coerced as AppleScript does. Lists become
// text joined by `delimiter` (the first text item delimiter). Errors are
// -1700 "Can’t make … into type …".
Result<Value> Coerce(const Value& value, TypeClass type, std::string_view delimiter);
Result<Text> CoerceToText(const Value& value, std::string_view delimiter);
// Integer or real.
Result<Value> CoerceToNumber(const Value& value);
Result<Integer> CoerceToInteger(const Value& value);
Result<bool> CoerceToBoolean(const Value& value);

// `=`: numbers by value whatever their class, text under `rules` (by
// default without regard to case), lists item by item, records label by
// label; different kinds are unequal.
bool ValuesEqual(const Value& a, const Value& b, const TextRules& rules = TextRules());

// A deep copy (`copy`): lists and records are copied through every level.
Value DeepCopy(const Value& value);

ScriptError CantMakeError(const Value& value, std::string_view type_name);

// The class `class of` names: text, integer, real, boolean, list, record, date, file, script, constant, class.
Constant ClassOf(const Value& value);

}  // namespace vantrel::applescript
