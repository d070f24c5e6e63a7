// vantrel hotkey: GNOME custom keyboard shortcuts that run a command, kept in
// the media-keys plugin's custom-keybindings list next to the user's own.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "commands.h"
#include "gsettings.h"

namespace vantrel::tool {
namespace {

constexpr OperandSpec kKeysOperand = {
    .name = "KEYS", .kind = ValueKind::kText, .missing = "which keys? Give KEYS as super+u, ctrl+alt+s or <Super>u"};
constexpr OperandSpec kAddOperands[] = {
    kKeysOperand,
    {.name = "COMMAND...", .kind = ValueKind::kText, .missing = "which command should the keys run?", .rest = true},
};
constexpr OperandSpec kRemoveOperands[] = {kKeysOperand};

constexpr OptionSpec kAddOptions[] = {
    {.name = "--force",
     .help = "bind KEYS even where GNOME Shell, mutter, the window manager or the media keys already use them "
             "(theirs stops working)"},
    {.name = "--replace", .help = "bind KEYS to COMMAND where vantrel already bound them"},
};

// Where GNOME keeps the shortcuts of the desktop itself; a key bound there
// never reaches a custom shortcut.
constexpr const char* kDesktopSchemas[] = {
    "org.gnome.shell.keybindings",      "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings", "org.gnome.desktop.wm.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kBindingSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kBindingsFolder[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// Our bindings live at kBindingsFolder/vantrelN/; the user's (customN/ from
// Settings) are never changed.
constexpr char kOurPrefix[] = "vantrel";

// A shortcut as GTK writes it: <Modifier>... then the key.
struct Accelerator {
  std::vector<std::string> modifiers;  // GTK's names, in kModifierOrder's order
  std::string key;

  std::string Text() const {
    std::string text;
    for (const std::string& modifier : modifiers) text += "<" + modifier + ">";
    return text + key;
  }
  bool operator==(const Accelerator& other) const {
    return modifiers == other.modifiers &&
           std::equal(key.begin(), key.end(), other.key.begin(), other.key.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
  }
};

constexpr const char* kModifierOrder[] = {"Control", "Shift", "Alt", "Super", "Meta", "Hyper"};

std::optional<std::string> ModifierName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "ctrl" || name == "control" || name == "primary") return "Control";
  if (name == "alt" || name == "mod1") return "Alt";
  if (name == "super" || name == "mod4") return "Super";
  for (const char* known : kModifierOrder) {
    std::string lower = known;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == lower) return known;
  }
  return std::nullopt;
}

// "super+u", "ctrl+alt+s" or "<Super>u". nullopt for anything else.
std::optional<Accelerator> ParseAccelerator(std::string_view keys) {
  std::vector<std::string> names;
  std::string_view key = keys;
  if (keys.starts_with('<')) {
    while (key.starts_with('<')) {
      const size_t close = key.find('>');
      if (close == std::string_view::npos) return std::nullopt;
      names.emplace_back(key.substr(1, close - 1));
      key.remove_prefix(close + 1);
    }
  } else {
    for (size_t plus; (plus = key.find('+')) != std::string_view::npos; key.remove_prefix(plus + 1)) {
      names.emplace_back(key.substr(0, plus));
    }
  }
  if (key.empty() || key.find_first_of("<>+ ") != std::string_view::npos) return std::nullopt;
  Accelerator accelerator;
  accelerator.key = key.size() == 1 ? std::string(1, static_cast<char>(std::tolower(key[0]))) : std::string(key);
  std::vector<std::string> modifiers;
  for (const std::string& name : names) {
    std::optional<std::string> modifier = ModifierName(name);
    if (!modifier) return std::nullopt;
    modifiers.push_back(*modifier);
  }
  for (const char* known : kModifierOrder) {
    if (std::find(modifiers.begin(), modifiers.end(), known) != modifiers.end()) accelerator.modifiers.push_back(known);
  }
  return accelerator;
}

// One word as GNOME splits a command line (g_shell_parse_argv): safe
// characters bare, anything else in single quotes.
std::string ShellWord(const std::string& word) {
  const bool bare = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                           "0123456789_@%+=:,./-") == std::string::npos;
  if (bare) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, static_cast<size_t>(n)) : "vantrel";
}

std::string BindingSchema(const std::string& path) { return std::string(kBindingSchema) + ":" + path; }

bool IsOurs(const std::string& path) { return path.starts_with(std::string(kBindingsFolder) + kOurPrefix); }

struct Binding {
  std::string path;
  std::string name;
  std::optional<Accelerator> accelerator;
};

// The custom bindings listed now, each with its name and keys. nullopt after
// reporting why they cannot be read.
std::optional<std::vector<Binding>> ReadBindings(std::vector<std::string>* paths) {
  std::string error;
  const std::optional<std::string> list = GSettingsGet(kListSchema, kListKey, &error);
  std::optional<std::vector<std::string>> parsed = list ? ParseGVariantStringArray(*list) : std::nullopt;
  if (!parsed) {
    PrintError("hotkey: cannot read GNOME's custom shortcuts (" + (list ? "unexpected value " + *list : error) +
               "); they need gsettings and the schema " + kListSchema);
    return std::nullopt;
  }
  *paths = *parsed;
  std::vector<Binding> bindings;
  for (const std::string& path : *paths) {
    Binding binding{path, "", std::nullopt};
    const std::optional<std::string> keys = GSettingsGet(BindingSchema(path), "binding", &error);
    const std::optional<std::string> key_text = keys ? ParseGVariantString(*keys) : std::nullopt;
    if (key_text) binding.accelerator = ParseAccelerator(*key_text);
    const std::optional<std::string> name = GSettingsGet(BindingSchema(path), "name", &error);
    binding.name = name ? ParseGVariantString(*name).value_or("") : "";
    bindings.push_back(std::move(binding));
  }
  return bindings;
}

bool WriteList(const std::vector<std::string>& paths) {
  std::string error;
  if (GSettingsSet(kListSchema, kListKey, GVariantStringArray(paths), &error)) return true;
  PrintError("hotkey: " + error);
  return false;
}

// The desktop's own binding of `keys`, as "schema key"; nullopt when none of
// the installed schemas binds them.
std::optional<std::string> DesktopBindingOf(const Accelerator& keys) {
  for (const char* schema : kDesktopSchemas) {
    std::string error;
    const auto listed = GSettingsList(schema, &error);
    if (!listed) continue;  // that part of GNOME is not installed
    for (const auto& [key, value] : *listed) {
      std::vector<std::string> accelerators;
      if (std::optional<std::vector<std::string>> many = ParseGVariantStringArray(value)) {
        accelerators = std::move(*many);
      } else if (std::optional<std::string> one = ParseGVariantString(value)) {
        accelerators.push_back(std::move(*one));
      }
      for (const std::string& accelerator : accelerators) {
        if (ParseAccelerator(accelerator) == keys) return std::string(schema) + " " + key;
      }
    }
  }
  return std::nullopt;
}

struct AddOptions {
  bool force = false;    // over the desktop's own binding
  bool replace = false;  // over one of ours
};

int Add(const Accelerator& keys, std::vector<std::string> command, AddOptions options) {
  std::vector<std::string> paths;
  const std::optional<std::vector<Binding>> bindings = ReadBindings(&paths);
  if (!bindings) return kExitUnreachable;
  std::optional<std::string> path;
  for (const Binding& binding : *bindings) {
    if (binding.accelerator != keys) continue;
    if (!IsOurs(binding.path)) {
      PrintError("hotkey: " + keys.Text() + " already runs the shortcut \"" + binding.name + "\" (" + binding.path +
                 "); change or remove it in Settings > Keyboard first");
      return kExitFailed;
    }
    if (!options.replace) {
      PrintError("hotkey: " + keys.Text() + " already runs \"" + binding.name + "\" (--replace binds it to the new command)");
      return kExitFailed;
    }
    path = binding.path;
  }
  if (!options.force) {
    if (const std::optional<std::string> taken = DesktopBindingOf(keys)) {
      PrintError("hotkey: GNOME already uses " + keys.Text() + " (" + *taken +
                 "); pick other keys, or --force to bind them over it");
      return kExitFailed;
    }
  }
  for (int n = 0; !path; ++n) {
    const std::string candidate = std::string(kBindingsFolder) + kOurPrefix + std::to_string(n) + "/";
    if (std::find(paths.begin(), paths.end(), candidate) == paths.end()) path = candidate;
  }

  std::string name = "Vantrel:";
  for (const std::string& word : command) name += " " + word;
  if (command.front() == "vantrel") command.front() = ThisProgram();
  std::string line;
  for (const std::string& word : command) line += (line.empty() ? "" : " ") + ShellWord(word);

  // The binding is complete before the list names it, so GNOME never sees
  // half of one.
  std::string error;
  const std::string schema = BindingSchema(*path);
  if (!GSettingsSet(schema, "name", GVariantString(name), &error) ||
      !GSettingsSet(schema, "command", GVariantString(line), &error) ||
      !GSettingsSet(schema, "binding", GVariantString(keys.Text()), &error)) {
    PrintError("hotkey: " + error);
    return kExitUnreachable;
  }
  if (std::find(paths.begin(), paths.end(), *path) == paths.end()) {
    paths.push_back(*path);
    if (!WriteList(paths)) return kExitUnreachable;
  }
  std::printf("%s runs: %s\n", keys.Text().c_str(), line.c_str());
  return kExitOk;
}

int Remove(const Accelerator& keys) {
  std::vector<std::string> paths;
  const std::optional<std::vector<Binding>> bindings = ReadBindings(&paths);
  if (!bindings) return kExitUnreachable;
  std::vector<std::string> removed;
  for (const Binding& binding : *bindings) {
    if (binding.accelerator == keys && IsOurs(binding.path)) removed.push_back(binding.path);
  }
  if (removed.empty()) {
    PrintError("hotkey: no shortcut that vantrel made is on " + keys.Text() +
               " (shortcuts made elsewhere are changed in Settings > Keyboard)");
    return kExitFailed;
  }
  std::erase_if(paths, [&](const std::string& path) { return std::ranges::count(removed, path) > 0; });
  if (!WriteList(paths)) return kExitUnreachable;
  std::string error;
  for (const std::string& path : removed) {
    for (const char* key : {"name", "command", "binding"}) GSettingsReset(BindingSchema(path), key, &error);
  }
  return kExitOk;
}

// The keys of the command line; nullopt after saying how to write them.
std::optional<Accelerator> KeysFrom(const Arguments& arguments, const char* command) {
  const std::string& keys = arguments.operands().front();
  std::optional<Accelerator> accelerator = ParseAccelerator(keys);
  if (!accelerator) {
    PrintError(std::string(command) + ": \"" + keys + "\" is not a shortcut: write it as super+u, ctrl+alt+s or <Super>u");
  }
  return accelerator;
}

int RunAdd(const Arguments& arguments) {
  const std::optional<Accelerator> keys = KeysFrom(arguments, "hotkey add");
  if (!keys) return kExitUsage;
  const AddOptions options{.force = arguments.Has("--force"), .replace = arguments.Has("--replace")};
  return Add(*keys, std::vector<std::string>(arguments.operands().begin() + 1, arguments.operands().end()), options);
}

int RunRemove(const Arguments& arguments) {
  const std::optional<Accelerator> keys = KeysFrom(arguments, "hotkey remove");
  if (!keys) return kExitUsage;
  return Remove(*keys);
}

constexpr char kHotkeyExitStatus[] =
    "Exit status: 0 done; 1 KEYS is taken by another shortcut, or has none of\n"
    "ours to remove; 2 bad arguments; 3 gsettings or GNOME's schema is missing.\n";

}  // namespace

const CommandSpec kHotkeyAddCommand{
    .name = "hotkey add",
    .summary = "bind a GNOME keyboard shortcut to a command",
    .operands = kAddOperands,
    .options = kAddOptions,
    .description =
        "Binds KEYS to COMMAND as a GNOME custom keyboard shortcut (the one Settings >\n"
        "Keyboard shows); the user's other shortcuts are kept. KEYS is written as\n"
        "super+u, ctrl+alt+s or in GTK's form, <Super>u. A COMMAND of 'vantrel' is\n"
        "bound to this program's full path, since GNOME does not search the PATH a\n"
        "terminal has. From COMMAND on, every word is the command's, its options\n"
        "included:\n"
        "\n"
        "  vantrel hotkey add super+u vantrel menu --selection --paste\n",
    .epilogue = kHotkeyExitStatus,
    .run = RunAdd,
};

const CommandSpec kHotkeyRemoveCommand{
    .name = "hotkey remove",
    .summary = "remove a shortcut that 'hotkey add' made",
    .operands = kRemoveOperands,
    .options = {},
    .description =
        "Removes the GNOME custom keyboard shortcut on KEYS that 'vantrel hotkey add'\n"
        "made. Shortcuts made elsewhere are left alone.\n",
    .epilogue = kHotkeyExitStatus,
    .run = RunRemove,
};

}  // namespace vantrel::tool
