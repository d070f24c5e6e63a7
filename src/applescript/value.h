// AppleScript values and the coercions between them.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "applescript/script_error.h"
#include "applescript/text.h"
#include "applescript/text_rules.h"

namespace vantrel::applescript {

class Value;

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

// One of the kinds above, tagged by hand rather than a std::variant: values
// are copied, moved and dropped on every step of a script, and the scalar
// kinds then cost a copy of the bytes with the tag, inline. index() numbers the
// kinds in the order listed, as a variant of them would.
class Value {
 public:
  Value() noexcept : missing_() {}
  Value(MissingValue) noexcept : missing_() {}
  // Only a bool is a boolean: a pointer or a number never becomes one.
  template <typename B>
    requires std::same_as<B, bool>
  Value(B value) noexcept : index_(kBoolean), boolean_(value) {}
  template <typename I>
    requires(std::integral<I> && !std::same_as<I, bool>)
  Value(I value) noexcept : index_(kInteger), integer_(value) {}
  template <typename F>
    requires std::floating_point<F>
  Value(F value) noexcept : index_(kReal), real_(value) {}
  Value(Text value) noexcept : index_(kText), text_(std::move(value)) {}
  Value(List value) noexcept : index_(kList), list_(std::move(value)) {}
  Value(Record value) noexcept : index_(kRecord), record_(std::move(value)) {}
  Value(Date value) noexcept : index_(kDate), date_(value) {}
  Value(FileRef value) noexcept : index_(kFile), file_(std::move(value)) {}
  Value(Constant value) noexcept : index_(kConstant), constant_(value) {}
  Value(ScriptObject value) noexcept : index_(kScript), script_(std::move(value)) {}

  Value(const Value& other) noexcept : index_(other.index_) {
    if (Shared()) {
      CopyShared(other);
    } else {
      CopyBytes(other);
    }
  }
  Value(Value&& other) noexcept : index_(other.index_) {
    if (Shared()) {
      MoveShared(std::move(other));
    } else {
      CopyBytes(other);
    }
  }
  ~Value() {
    if (Shared()) DestroyShared();
  }
  Value& operator=(const Value& other) noexcept {
    if (this == &other) return *this;
    if (!Shared() && !other.Shared()) {
      index_ = other.index_;
      CopyBytes(other);
      return *this;
    }
    // `other` may live inside what this value holds (an item of its list):
    // copy it before letting go of the old value.
    Value copy(other);
    return *this = std::move(copy);
  }
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    if (Shared()) {
      // As above: the old value goes only once `other` has been taken.
      Value old(std::move(*this));
      DestroyShared();
      Take(std::move(other));
    } else {
      Take(std::move(other));
    }
    return *this;
  }

  std::size_t index() const { return index_; }

  const Text* text() const { return index_ == kText ? &text_ : nullptr; }
  Text* text() { return index_ == kText ? &text_ : nullptr; }
  const Integer* integer() const { return index_ == kInteger ? &integer_ : nullptr; }
  const double* real() const { return index_ == kReal ? &real_ : nullptr; }
  const bool* boolean() const { return index_ == kBoolean ? &boolean_ : nullptr; }
  const List* list() const { return index_ == kList ? &list_ : nullptr; }
  const Record* record() const { return index_ == kRecord ? &record_ : nullptr; }
  const Date* date() const { return index_ == kDate ? &date_ : nullptr; }
  const FileRef* file() const { return index_ == kFile ? &file_ : nullptr; }
  const Constant* constant() const { return index_ == kConstant ? &constant_ : nullptr; }
  const ScriptObject* script() const { return index_ == kScript ? &script_ : nullptr; }
  bool missing() const { return index_ == kMissing; }
  bool IsNumber() const { return index_ == kInteger || index_ == kReal; }

 private:
  enum Index : std::uint8_t {
    kMissing, kBoolean, kInteger, kReal, kText, kList, kRecord, kDate, kFile, kConstant, kScript
  };
  // The kinds that hold a shared pointer; the others are plain bytes.
  static constexpr unsigned kSharedKinds = 1u << kText | 1u << kList | 1u << kRecord | 1u << kFile | 1u << kScript;

  bool Shared() const { return (kSharedKinds >> index_ & 1u) != 0; }
  // The whole value, tag and all, when `other` holds a plain kind.
  void CopyBytes(const Value& other) {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
  }
  // From a value with nothing to let go of: this one's old kind held no pointer.
  void Take(Value&& other) {
    index_ = other.index_;
    if (Shared()) {
      MoveShared(std::move(other));
    } else {
      CopyBytes(other);
    }
  }
  void CopyShared(const Value& other);
  void MoveShared(Value&& other);
  void DestroyShared();

  struct Bytes {
    alignas(8) unsigned char raw[sizeof(Text)];  // the largest kind
  };

  static_assert(sizeof(Bytes) >= sizeof(Constant) && sizeof(Bytes) >= sizeof(FileRef));

  Index index_ = kMissing;
  union {
    MissingValue missing_;
    bool boolean_;
    Integer integer_;
    double real_;
    Text text_;
    List list_;
    Record record_;
    Date date_;
    FileRef file_;
    Constant constant_;
    ScriptObject script_;
    Bytes bytes_;
  };
};

inline void Value::CopyShared(const Value& other) {
  switch (index_) {
    case kText: new (&text_) Text(other.text_); break;
    case kList: new (&list_) List(other.list_); break;
    case kRecord: new (&record_) Record(other.record_); break;
    case kFile: new (&file_) FileRef(other.file_); break;
    default: new (&script_) ScriptObject(other.script_); break;
  }
}

inline void Value::MoveShared(Value&& other) {
  switch (index_) {
    case kText: new (&text_) Text(std::move(other.text_)); break;
    case kList: new (&list_) List(std::move(other.list_)); break;
    case kRecord: new (&record_) Record(std::move(other.record_)); break;
    case kFile: new (&file_) FileRef(std::move(other.file_)); break;
    default: new (&script_) ScriptObject(std::move(other.script_)); break;
  }
}

inline void Value::DestroyShared() {
  switch (index_) {
    case kText: text_.~Text(); break;
    case kList: list_.~List(); break;
    case kRecord: record_.~Record(); break;
    case kFile: file_.~FileRef(); break;
    default: script_.~ScriptObject(); break;
  }
}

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
