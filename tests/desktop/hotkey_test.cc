// vantrel hotkey against GNOME's key-binding settings in a keyfile of a
// temporary folder, next to a binding the user made.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantrel::test {
namespace {

constexpr char kList[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kBinding[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:";
constexpr char kFolder[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

class Hotkey : public testing::Test {
 protected:
  void SetUp() override {
    if (GSettings({"list-keys", kList}).exit_status != 0) {
      GTEST_SKIP() << "needs gsettings and GNOME's media-keys schema (scripts/setup installs them)";
    }
    // The user's own shortcut, as Settings > Keyboard writes it.
    const std::string user = std::string(kBinding) + kFolder + "custom0/";
    GSettings({"set", user, "name", "'Terminal'"});
    GSettings({"set", user, "command", "'gnome-terminal'"});
    GSettings({"set", user, "binding", "'<Primary><Alt>t'"});
    GSettings({"set", kList, "custom-keybindings", std::string("['") + kFolder + "custom0/']"});
  }

  RunOptions Environment() const {
    RunOptions options;
    options.set_environment = {{"GSETTINGS_BACKEND", "keyfile"}, {"XDG_CONFIG_HOME", dir_.path()}};
    return options;
  }
  ProcessResult GSettings(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/gsettings");
    return RunProcess(arguments, Environment());
  }
  std::string Get(const std::string& schema, const std::string& key) {
    return GSettings({"get", schema, key}).out;
  }
  std::string GetBinding(const std::string& name, const std::string& key) {
    return Get(std::string(kBinding) + kFolder + name + "/", key);
  }
  ProcessResult Vantrel(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), std::string(VANTREL_BIN_DIR) + "/vantrel");
    return RunProcess(arguments, Environment());
  }

  TempDir dir_;
};

TEST_F(Hotkey, AddAndRemoveKeepTheUsersBinding) {
  const std::string vantrel = std::string(VANTREL_BIN_DIR) + "/vantrel";
  const ProcessResult added = Vantrel({"hotkey", "add", "super+u", "vantrel", "perform", "It's Upper", "--selection"});
  ASSERT_EQ(added.exit_status, 0) << added.err;
  EXPECT_EQ(Get(kList, "custom-keybindings"),
            std::string("['") + kFolder + "custom0/', '" + kFolder + "vantrel0/']\n");
  EXPECT_EQ(GetBinding("vantrel0", "binding"), "'<Super>u'\n");
  // The program by its full path, each word as GNOME's command-line split reads it back.
  EXPECT_EQ(GetBinding("vantrel0", "command"), "\"" + vantrel + " perform 'It'\\\\''s Upper' --selection\"\n");

  // The same keys again rebind ours only when asked to; keys in GTK's form too.
  const ProcessResult again = Vantrel({"hotkey", "add", "<Super>U", "vantrel", "menu", "--selection", "--paste"});
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
  EXPECT_EQ(GetBinding("vantrel0", "command"), "\"" + vantrel + " perform 'It'\\\\''s Upper' --selection\"\n");
  ASSERT_EQ(Vantrel({"hotkey", "add", "--replace", "<Super>U", "vantrel", "menu", "--selection", "--paste"}).exit_status,
            0);
  ASSERT_EQ(Vantrel({"hotkey", "add", "ctrl+shift+m", "/bin/true"}).exit_status, 0);
  EXPECT_EQ(GetBinding("vantrel0", "command"), "'" + vantrel + " menu --selection --paste'\n");
  EXPECT_EQ(GetBinding("vantrel1", "binding"), "'<Control><Shift>m'\n");

  // The user's keys, however written, are not ours to take or remove.
  const ProcessResult taken = Vantrel({"hotkey", "add", "ctrl+alt+t", "/bin/true"});
  EXPECT_EQ(taken.exit_status, 1);
  EXPECT_NE(taken.err.find("Terminal"), std::string::npos) << taken.err;
  EXPECT_EQ(Vantrel({"hotkey", "remove", "ctrl+alt+t"}).exit_status, 1);
  EXPECT_EQ(Vantrel({"hotkey", "remove", "super+x"}).exit_status, 1);

  ASSERT_EQ(Vantrel({"hotkey", "remove", "super+u"}).exit_status, 0);
  ASSERT_EQ(Vantrel({"hotkey", "remove", "<Control><Shift>m"}).exit_status, 0);
  EXPECT_EQ(Get(kList, "custom-keybindings"), std::string("['") + kFolder + "custom0/']\n");
  EXPECT_EQ(GetBinding("vantrel0", "command"), "''\n");
  EXPECT_EQ(GetBinding("custom0", "name"), "'Terminal'\n");
  EXPECT_EQ(GetBinding("custom0", "command"), "'gnome-terminal'\n");
  EXPECT_EQ(GetBinding("custom0", "binding"), "'<Primary><Alt>t'\n");
}

// GNOME's own keys: the overview (super+s) and the screen reader
// (alt+super+s) would never reach a custom shortcut.
TEST_F(Hotkey, RefusesTheKeysOfTheDesktopItselfUnlessForced) {
  for (const char* schema : {"org.gnome.shell.keybindings", "org.gnome.settings-daemon.plugins.media-keys"}) {
    if (GSettings({"list-keys", schema}).exit_status != 0) GTEST_SKIP() << "needs the schema " << schema;
  }
  const std::vector<std::pair<std::string, std::string>> taken = {
      {"super+s", "org.gnome.shell.keybindings toggle-overview"},
      {"alt+super+s", "org.gnome.settings-daemon.plugins.media-keys screenreader"},
      {"<Alt>F4", "org.gnome.desktop.wm.keybindings close"},
  };
  for (const auto& [keys, binding] : taken) {
    SCOPED_TRACE(keys);
    const ProcessResult refused = Vantrel({"hotkey", "add", keys, "vantrel", "menu"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find(binding), std::string::npos) << refused.err;
  }
  EXPECT_EQ(Get(kList, "custom-keybindings"), std::string("['") + kFolder + "custom0/']\n");
  ASSERT_EQ(Vantrel({"hotkey", "add", "--force", "super+s", "vantrel", "menu"}).exit_status, 0);
  EXPECT_EQ(GetBinding("vantrel0", "binding"), "'<Super>s'\n");
}

TEST_F(Hotkey, RefusesWhatIsNotAShortcutOrACommand) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"hotkey"}, {"hotkey", "add", "super+u"}, {"hotkey", "add", "super+", "x"},
           {"hotkey", "add", "<Super", "x"}, {"hotkey", "add", "hyperspace+u", "x"}, {"hotkey", "remove"},
           {"hotkey", "frob", "super+u"}, {"hotkey", "add", "--force", "super+u"}, {"hotkey", "remove", "--force", "super+u"}}) {
    SCOPED_TRACE(arguments.back());
    EXPECT_EQ(Vantrel(arguments).exit_status, 2);
  }
  EXPECT_EQ(Get(kList, "custom-keybindings"), std::string("['") + kFolder + "custom0/']\n");
}

}  // namespace
}  // namespace vantrel::test
