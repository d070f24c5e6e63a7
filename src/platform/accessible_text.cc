#include "platform/accessible_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/session_bus.h"

namespace vantrel {
namespace {

constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kText[] = "org.a11y.atspi.Text";
constexpr char kEditableText[] = "org.a11y.atspi.EditableText";
// An application that never answers (GTK 4.8 leaves some calls unanswered)
// must not hold the command.
constexpr uint64_t kCallTimeoutMicroseconds = 2'000'000;
// A walk through a window without Collection: large editors have a few
// hundred objects; this is a bound, not an expectation.
constexpr int kMostObjectsWalked = 5000;

// AT-SPI's state bits (AtspiStateType), in two 32-bit words.
constexpr int kStateActive = 1;
constexpr int kStateEditable = 7;
constexpr int kStateFocused = 12;
constexpr int kStateManagesDescendants = 31;

struct ObjectRef {
  std::string name;
  std::string path;
};

bool Has(const std::vector<uint32_t>& states, int state) {
  const size_t word = static_cast<size_t>(state) / 32;
  return word < states.size() && (states[word] & (uint32_t{1} << (state % 32))) != 0;
}

class Caller {
 public:
  explicit Caller(sd_bus* bus) : bus_(bus) {}

  // The reply, or null when the call failed.
  template <typename... Args>
  SdBusMessage Call(const ObjectRef& object, const char* interface, const char* method, const char* types,
                    Args... arguments) {
    SdBusError error;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus_, object.name.c_str(), object.path.c_str(), interface, method, error.get(),
                                     &reply, types, arguments...);
    if (r < 0) last_error_ = error.IsSet() ? error.message() : SdBusStrerror(r);
    return SdBusMessage(r < 0 ? nullptr : reply);
  }

  std::vector<ObjectRef> Children(const ObjectRef& object) {
    return References(Call(object, kAccessible, "GetChildren", ""));
  }

  std::vector<uint32_t> States(const ObjectRef& object) {
    std::vector<uint32_t> states;
    const SdBusMessage reply = Call(object, kAccessible, "GetState", "");
    if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "u") < 0) return states;
    uint32_t word = 0;
    while (sd_bus_message_read(reply.get(), "u", &word) > 0) states.push_back(word);
    return states;
  }

  std::optional<std::string> StringProperty(const ObjectRef& object, const char* interface, const char* property) {
    const SdBusMessage reply =
        Call(object, "org.freedesktop.DBus.Properties", "Get", "ss", interface, property);
    const char* value = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "v", "s", &value) < 0) return std::nullopt;
    return std::string(value);
  }

  static std::vector<ObjectRef> References(const SdBusMessage& reply) {
    std::vector<ObjectRef> objects;
    if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "(so)") < 0) return objects;
    const char* name = nullptr;
    const char* path = nullptr;
    while (sd_bus_message_read(reply.get(), "(so)", &name, &path) > 0) objects.push_back({name, path});
    return objects;
  }

  const std::string& LastError() const { return last_error_; }

 private:
  sd_bus* bus_;
  std::string last_error_;
};

std::optional<SdBus> OpenAccessibilityBus(std::string* reason) {
  const Result<SdBus> session = OpenSessionBus();
  if (!session) {
    *reason = "no session bus: " + session.error().Describe();
    return std::nullopt;
  }
  // Asking org.a11y.Bus for its address would start it; an accessibility bus
  // that was not running has no application on it.
  if (!NameHasOwner(session->get(), "org.a11y.Bus")) {
    *reason = "no accessibility bus runs";
    return std::nullopt;
  }
  SdBusError error;
  sd_bus_message* raw_reply = nullptr;
  int r = sd_bus_call_method(session->get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                             error.get(), &raw_reply, "");
  const SdBusMessage reply(raw_reply);
  const char* address = nullptr;
  if (r < 0 || sd_bus_message_read(reply.get(), "s", &address) < 0) {
    *reason = "the accessibility bus gave no address";
    return std::nullopt;
  }
  sd_bus* raw = nullptr;
  r = sd_bus_new(&raw);
  SdBus bus(raw);
  if (r >= 0) r = sd_bus_set_address(bus.get(), address);
  if (r >= 0) r = sd_bus_set_bus_client(bus.get(), 1);
  if (r >= 0) r = sd_bus_start(bus.get());
  if (r < 0) {
    *reason = std::string("cannot connect to the accessibility bus: ") + SdBusStrerror(r);
    return std::nullopt;
  }
  sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutMicroseconds);
  return bus;
}

std::optional<ObjectRef> ActiveWindow(Caller& caller, ObjectRef* application) {
  for (const ObjectRef& app : caller.Children({kRegistry, kRootPath})) {
    for (const ObjectRef& window : caller.Children(app)) {
      if (Has(caller.States(window), kStateActive)) {
        *application = app;
        return window;
      }
    }
  }
  return std::nullopt;
}

// Collection.GetMatches for FOCUSED and EDITABLE, where the toolkit offers it
// (`offered` false when it does not).
std::optional<ObjectRef> MatchFocusedEditable(sd_bus* bus, const ObjectRef& window, bool* offered) {
  constexpr int32_t kMatchAll = 1;
  constexpr uint32_t kSortCanonical = 1;
  const int32_t states[2] = {(1 << kStateFocused) | (1 << kStateEditable), 0};
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, window.name.c_str(), window.path.c_str(),
                                         "org.a11y.atspi.Collection", "GetMatches");
  const SdBusMessage call(raw);
  // The rule: states, attributes, roles and interfaces, each with how it
  // matches, and whether to invert it.
  if (r >= 0) r = sd_bus_message_open_container(call.get(), 'r', "aiia{ss}iaiiasib");
  if (r >= 0) r = sd_bus_message_append_array(call.get(), 'i', states, sizeof states);
  if (r >= 0) r = sd_bus_message_append(call.get(), "ia{ss}iaiiasib", kMatchAll, 0, kMatchAll, 0, kMatchAll, 0,
                                        kMatchAll, 0);
  if (r >= 0) r = sd_bus_message_close_container(call.get());
  if (r >= 0) r = sd_bus_message_append(call.get(), "uib", kSortCanonical, int32_t{1}, 1);
  *offered = false;
  if (r < 0) return std::nullopt;
  SdBusError error;
  sd_bus_message* raw_reply = nullptr;
  r = sd_bus_call(bus, call.get(), 0, error.get(), &raw_reply);
  const SdBusMessage reply(raw_reply);
  if (r < 0) return std::nullopt;
  *offered = true;
  std::vector<ObjectRef> found = Caller::References(reply);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Depth first, not into objects that manage their descendants (lists and
// tables with thousands of rows).
std::optional<ObjectRef> WalkToFocusedEditable(Caller& caller, const ObjectRef& window) {
  std::vector<ObjectRef> pending{window};
  for (int visited = 0; !pending.empty() && visited < kMostObjectsWalked; ++visited) {
    const ObjectRef object = std::move(pending.back());
    pending.pop_back();
    const std::vector<uint32_t> states = caller.States(object);
    if (Has(states, kStateFocused) && Has(states, kStateEditable)) return object;
    if (Has(states, kStateManagesDescendants)) continue;
    std::vector<ObjectRef> children = caller.Children(object);
    pending.insert(pending.end(), std::make_move_iterator(children.rbegin()), std::make_move_iterator(children.rend()));
  }
  return std::nullopt;
}

size_t CodePoints(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
  return count;
}

size_t Utf16Units(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xc0) != 0x80) count += byte >= 0xf0 ? 2 : 1;
  }
  return count;
}

}  // namespace

std::optional<AccessibleText> AccessibleText::Focused(std::string* reason) {
  std::optional<SdBus> bus = OpenAccessibilityBus(reason);
  if (!bus) return std::nullopt;
  Caller caller(bus->get());
  ObjectRef application;
  const std::optional<ObjectRef> window = ActiveWindow(caller, &application);
  if (!window) {
    *reason = "no window on the accessibility bus is active";
    return std::nullopt;
  }
  bool offered = false;
  std::optional<ObjectRef> field = MatchFocusedEditable(bus->get(), *window, &offered);
  if (!offered) field = WalkToFocusedEditable(caller, *window);
  if (!field) {
    *reason = "no editable text has the focus";
    return std::nullopt;
  }
  // "gtk" and "Qt", as the applications name themselves.
  std::string toolkit = caller.StringProperty(application, "org.a11y.atspi.Application", "ToolkitName").value_or("");
  std::transform(toolkit.begin(), toolkit.end(), toolkit.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string version = caller.StringProperty(application, "org.a11y.atspi.Application", "Version").value_or("");
  Units units = Units::kCodePoints;
  InsertLength insert_length = InsertLength::kCodePoints;
  if (toolkit == "qt") {
    units = Units::kUtf16;
    insert_length = InsertLength::kUtf16;
  } else if (toolkit == "gtk" && version.starts_with("3.")) {
    insert_length = InsertLength::kBytes;
  }
  return AccessibleText(std::move(*bus), field->name, field->path, units, insert_length);
}

std::optional<std::pair<int, int>> AccessibleText::Selection() {
  Caller caller(bus_.get());
  const ObjectRef field{name_, path_};
  const SdBusMessage count_reply = caller.Call(field, kText, "GetNSelections", "");
  int32_t count = 0;
  if (!count_reply || sd_bus_message_read(count_reply.get(), "i", &count) < 0 || count < 1) return std::nullopt;
  const SdBusMessage range_reply = caller.Call(field, kText, "GetSelection", "i", int32_t{0});
  int32_t start = 0;
  int32_t end = 0;
  if (!range_reply || sd_bus_message_read(range_reply.get(), "ii", &start, &end) < 0 || start == end) {
    return std::nullopt;
  }
  return std::pair<int, int>(std::min(start, end), std::max(start, end));
}

std::optional<std::string> AccessibleText::SelectedText() {
  const std::optional<std::pair<int, int>> range = Selection();
  if (!range) return std::nullopt;
  Caller caller(bus_.get());
  const SdBusMessage reply =
      caller.Call({name_, path_}, kText, "GetText", "ii", int32_t{range->first}, int32_t{range->second});
  const char* text = nullptr;
  if (!reply || sd_bus_message_read(reply.get(), "s", &text) < 0) return std::nullopt;
  return std::string(text);
}

bool AccessibleText::ReplaceSelection(std::string_view text, std::string* reason) {
  Caller caller(bus_.get());
  const ObjectRef field{name_, path_};
  int32_t start = 0;
  if (const std::optional<std::pair<int, int>> range = Selection()) {
    start = range->first;
    if (!caller.Call(field, kEditableText, "DeleteText", "ii", int32_t{range->first}, int32_t{range->second})) {
      *reason = "the field would not delete the selected text: " + caller.LastError();
      return false;
    }
  } else {
    const SdBusMessage caret = caller.Call(field, kText, "GetCaretOffset", "");
    if (!caret || sd_bus_message_read(caret.get(), "i", &start) < 0) {
      *reason = "the field tells no caret position: " + caller.LastError();
      return false;
    }
  }
  const std::string inserted(text);
  const int32_t length = static_cast<int32_t>(insert_length_ == InsertLength::kBytes  ? text.size()
                                              : insert_length_ == InsertLength::kUtf16 ? Utf16Units(text)
                                                                                       : CodePoints(text));
  if (!caller.Call(field, kEditableText, "InsertText", "isi", start, inserted.c_str(), length)) {
    *reason = "the field would not take the answer: " + caller.LastError();
    return false;
  }
  // Where the caret lands after an insertion differs from toolkit to toolkit.
  const int32_t after = start + static_cast<int32_t>(units_ == Units::kUtf16 ? Utf16Units(text) : CodePoints(text));
  caller.Call(field, kText, "SetCaretOffset", "i", after);
  return true;
}

}  // namespace vantrel
