// Bundles, folders and caches a shared or unzipped bundle, a full disk or a
// second program can leave: the command and the services act only on what
// the service folders hold, never wait on a FIFO, keep what they cannot see,
// and follow a bundle that is edited, copied or removed while it runs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

bool Alive(pid_t pid) {
  return kill(pid, 0) == 0 && ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

// Waits for what the test set off; the limit only keeps a broken build from
// hanging the run.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

// Every file under `folder` with its bytes (links by their target).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) {
      files[entry.path()] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[entry.path()] = ReadFile(entry.path()) + " mode " + std::to_string(ModeOf(entry.path()));
    }
  }
  return files;
}

class UntrustedBundles : public ServicesTest {
 protected:
  std::string UserScript(const std::string& name, const std::string& content, mode_t mode = 0755) {
    const std::string path = dir_ / ("scripts/" + name);
    WriteFile(path, content, mode);
    return path;
  }
  std::string CachePath() const { return dir_ / "home/.cache/vantrel/service-offers"; }
  // Bundles changed within the last second are never kept in the cache.
  static void LetTheBundlesSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }
};

// The offer cache only finds a title; what is removed or written is a bundle
// the service folders hold, read afresh.
TEST_F(UntrustedBundles, RemoveAndUpdateActOnlyOnABundleOfTheServiceFolders) {
  const std::string script = UserScript("upper.sh", "#!/bin/sh\ntr a-z A-Z\n");
  ASSERT_EQ(Vantrel({"create", script, "--title", "Shout"}).exit_status, 0);
  const std::string bundle = bus_.ServiceFolder() + "/Shout.service";
  const std::string precious = dir_ / "precious";
  WriteFile(precious + "/Contents/Resources/keep", "mine");
  const std::map<std::string, std::string> before = Snapshot(precious);
  LetTheBundlesSettle();
  ASSERT_EQ(Vantrel({"perform", "Shout", "--text", "x"}).out, "X");
  // Every offer made to name another folder as its bundle.
  std::istringstream lines(ReadFile(CachePath()));
  std::string cache;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("offer\t")) {
      const std::size_t field = line.find('\t', 6);
      line = "offer\t" + precious + line.substr(field);
    }
    cache += line + "\n";
  }
  ASSERT_NE(cache.find("offer\t" + precious + "\t=Shout\t"), std::string::npos) << cache;
  WriteFile(CachePath(), cache);

  const ProcessResult updated = Vantrel({"update", "Shout", "--script", UserScript("new.sh", "#!/bin/sh\necho new\n")});
  EXPECT_EQ(updated.exit_status, 0) << updated.err;
  EXPECT_EQ(ReadFile(bundle + "/Contents/Resources/upper.sh"), "#!/bin/sh\necho new\n");
  const ProcessResult removed = Vantrel({"remove", "Shout"});
  EXPECT_EQ(removed.exit_status, 0) << removed.err;
  EXPECT_EQ(removed.out, "removed " + bundle + "\n");
  EXPECT_FALSE(fs::exists(bundle));
  EXPECT_EQ(Snapshot(precious), before);
}

// A FIFO where a file belongs is skipped with a log line, never waited on:
// the offer cache, another bundle's Info.plist read by registration and by a
// started service's update, a script.
TEST_F(UntrustedBundles, AFifoNeverHoldsARequest) {
  const std::string good = Install(NamedSpec("Good", "good", "#!/bin/sh\ntr a-z A-Z\n"));
  MakeDirs(bus_.ServiceFolder() + "/Fifo.service/Contents");
  ASSERT_EQ(mkfifo((bus_.ServiceFolder() + "/Fifo.service/Contents/Info.plist").c_str(), 0600), 0);
  MakeDirs(dir_ / "home/.cache/vantrel");
  ASSERT_EQ(mkfifo(CachePath().c_str(), 0600), 0);
  ASSERT_EQ(Register(good).exit_status, 0);
  LetTheBundlesSettle();

  const ProcessResult first = Vantrel({"perform", "Good", "--text", "abc"});
  EXPECT_EQ(first.out, "ABC") << first.err;
  EXPECT_NE(first.err.find("Skipped " + CachePath() + ": it is a FIFO, not a regular file"), std::string::npos)
      << first.err;
  // The cache that did not read is made again, as a file.
  struct stat cache {};
  ASSERT_EQ(lstat(CachePath().c_str(), &cache), 0);
  EXPECT_TRUE(S_ISREG(cache.st_mode));
  // The started service has looked through the installed bundles meanwhile,
  // the FIFO too, and still answers.
  const std::optional<pid_t> service = OwnerOf("good");
  ASSERT_TRUE(service);
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string& line : LogLinesOf(*service)) {
      if (line.find("Fifo.service/Contents/Info.plist: it is a FIFO") != std::string::npos) return true;
    }
    return false;
  })) << ReadFile(bus_.LogPath());
  EXPECT_EQ(Vantrel({"perform", "Good", "--text", "again"}).out, "AGAIN");
  EXPECT_EQ(OwnerOf("good"), service);
}

// The bus starts a service with its own data folders, which need not be the
// user's: a service it starts leaves the activation files of bundles it
// cannot see alone, and removes only those whose program is gone.
TEST_F(UntrustedBundles, AStartedServiceKeepsTheActivationFilesOfFoldersItCannotSee) {
  const std::string extra = dir_ / "extra";
  RunOptions user = Options();
  user.set_environment["XDG_DATA_DIRS"] = extra + ":" + bus_.environment().at("XDG_DATA_DIRS");
  std::vector<std::string> create = {std::string(VANTREL_BIN_DIR) + "/vantrel", "create",
                                     UserScript("extra.sh", "#!/bin/sh\necho extra\n"), "--title", "Extra", "--into",
                                     extra + "/vantrel/Services"};
  const ProcessResult created = RunProcess(create, user);
  ASSERT_EQ(created.exit_status, 0) << created.err;
  const std::string extra_file = bus_.ActivationFolder() + "/org.vantrel.Service.extra_2esh.service";
  ASSERT_TRUE(fs::exists(extra_file));
  const std::string gone_file = bus_.ActivationFolder() + "/org.vantrel.Service.gone.service";
  WriteFile(gone_file, "[D-BUS Service]\nName=org.vantrel.Service.gone\nExec='" + dir_ / "Gone.service/x" + "'\n");

  ASSERT_EQ(Register(Install(NamedSpec("Other", "other", "#!/bin/sh\necho other\n"))).exit_status, 0);
  Install(NamedSpec("Late", "late"));
  const std::string late_file = bus_.ActivationFolder() + "/org.vantrel.Service.late.service";
  ASSERT_EQ(Vantrel({"perform", "Other", "--text", ""}).out, "other\n");
  // The update of the service the bus started is done once Late can be started.
  EXPECT_TRUE(WaitFor([&] { return fs::exists(late_file); }));
  EXPECT_TRUE(fs::exists(extra_file));
  EXPECT_FALSE(fs::exists(gone_file));
  user.input = "";
  const ProcessResult performed = RunProcess({std::string(VANTREL_BIN_DIR) + "/vantrel", "perform", "Extra"}, user);
  EXPECT_EQ(performed.out, "extra\n") << performed.err;
}

// The daemon ignores an activation file that is not UTF-8 without a word, so
// create makes no bundle it could never start.
TEST_F(UntrustedBundles, CreateRefusesAPathTheBusCannotRead) {
  const std::string script = UserScript("upper.sh", "#!/bin/sh\ntr a-z A-Z\n");
  const std::string latin1 = UserScript("caf\xe9.sh", "#!/bin/sh\ncat\n");
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } refused[] = {
      {{"create", script, "--title", "Caf\xe9"}, "the bundle's path "},
      {{"create", latin1, "--title", "Fine"}, "the script's path "},
      {{"create", latin1}, "the bundle's path "},  // the title comes from the file's name
      {{"create", script, "--into", dir_ / "d\xe9j\xe0"}, "the bundle's path "},
  };
  for (const auto& c : refused) {
    const ProcessResult result = Vantrel(c.arguments);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("is not UTF-8"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(bus_.ServiceFolder()));
  EXPECT_FALSE(fs::exists(dir_ / "d\xe9j\xe0"));
}

// An update writes script, alias and Info.plist beside their places and puts
// them there only once all are written: nothing is written through a link,
// and a failed update leaves the bundle as it was, with the real error.
TEST_F(UntrustedBundles, UpdateIsWholeOrNothingAndNeverWritesThroughALink) {
  const std::string script = UserScript("upper.sh", "#!/bin/sh\ntr a-z A-Z\n");
  ASSERT_EQ(Vantrel({"create", script, "--title", "Shout", "--reference"}).exit_status, 0);
  const std::string bundle = bus_.ServiceFolder() + "/Shout.service";
  const std::string resources = bundle + "/Contents/Resources";
  const std::string outside = UserScript("outside", "not yours", 0600);
  // A link where the script is, and one where a fixed temporary name would be.
  fs::remove(resources + "/upper.sh");
  fs::create_symlink(outside, resources + "/upper.sh");
  fs::create_symlink(outside, resources + "/upper.sh.vantrel-update");

  const std::string big = UserScript("big.sh", "#!/bin/sh\n" + std::string(64 * 1024, '#') + "\necho big\n");
  const std::string bad = UserScript("bad\x01.sh", "#!/bin/sh\necho bad\n");
  const std::map<std::string, std::string> before = Snapshot(bundle);
  const struct {
    const char* what;
    std::vector<std::string> command;
    std::string says;
  } failures[] = {
      // A disk that takes no more than 4 KiB per file.
      {"a full disk",
       {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", std::string(VANTREL_BIN_DIR) + "/vantrel",
        "update", "Shout", "--script", big},
       ": File too large"},
      // A path Info.plist cannot hold: the script is read and the alias made
      // before this is known.
      {"a path XML cannot hold", {std::string(VANTREL_BIN_DIR) + "/vantrel", "update", "Shout", "--script", bad},
       "encode " + bundle + "/Contents/Info.plist: Invalid argument"},
  };
  for (const auto& failure : failures) {
    const ProcessResult result = RunProcess(failure.command, Options());
    EXPECT_EQ(result.exit_status, 3) << failure.what << ": " << result.err;
    EXPECT_NE(result.err.find("update: nothing changed in " + bundle + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(failure.says), std::string::npos) << failure.what << ": " << result.err;
    EXPECT_EQ(Snapshot(bundle), before) << failure.what;
  }

  const std::string next = UserScript("next.sh", "#!/bin/sh\necho next\n", 0700);
  const ProcessResult updated = Vantrel({"update", "Shout", "--script", next});
  EXPECT_EQ(updated.exit_status, 0) << updated.err;
  EXPECT_FALSE(fs::is_symlink(resources + "/upper.sh"));
  EXPECT_EQ(ReadFile(resources + "/upper.sh"), ReadFile(next));
  EXPECT_EQ(ModeOf(resources + "/upper.sh"), 0700u);
  EXPECT_EQ(ReadFile(outside), "not yours");
  EXPECT_EQ(ModeOf(outside), 0600u);
  // The reference follows the new script, as the prompt would record it.
  EXPECT_EQ(Vantrel({"perform", "Shout", "--text", ""}).out, "next\n");
  const std::string info = ReadFile(bundle + "/Contents/Info.plist");
  EXPECT_NE(info.find("<string>" + next + "</string>"), std::string::npos) << info;
}

// A bundle's own script is run only from inside it, and nothing outside it
// is made executable.
TEST_F(UntrustedBundles, AScriptLinkedOutOfTheBundleIsRefused) {
  const std::string outside = UserScript("outside.sh", "#!/bin/sh\necho outside\n", 0600);
  const std::string bundle = Install(NamedSpec("Linked", "linked"));
  fs::remove(bundle + "/Contents/Resources/script.sh");
  fs::create_symlink(outside, bundle + "/Contents/Resources/script.sh");
  ASSERT_EQ(Register(bundle).exit_status, 0);
  const ProcessResult result = Vantrel({"perform", "Linked", "--text", "x", "--no-notify"});
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ModeOf(outside), 0600u);
  const std::optional<pid_t> service = OwnerOf("linked");
  ASSERT_TRUE(service);
  bool logged = false;
  for (const std::string& line : LogLinesOf(*service)) {
    logged = logged || line.ends_with("Refusing to run the script script.sh: it is reached through a link that "
                                      "leads out of the bundle's Resources folder");
  }
  EXPECT_TRUE(logged) << ReadFile(bus_.LogPath());
}

// A copy made beside a bundle (a file manager's copy, then retitled) shares
// its port: the bus goes on starting the bundle that had it, `list` says
// which that is, and removing the copy changes nothing for the original.
TEST_F(UntrustedBundles, ACopiedBundleNeverTakesTheOriginalsPort) {
  const std::string script = UserScript("upper.sh", "#!/bin/sh\ntr a-z A-Z\n");
  ASSERT_EQ(Vantrel({"create", script, "--title", "Zed"}).exit_status, 0);
  ASSERT_EQ(Vantrel({"perform", "Zed", "--text", "a"}).out, "A");
  const std::string original = bus_.ServiceFolder() + "/Zed.service";
  const std::string copy = bus_.ServiceFolder() + "/Copy.service";  // found before the original
  fs::copy(original, copy, fs::copy_options::recursive);
  std::string info = ReadFile(copy + "/Contents/Info.plist");
  info.replace(info.find("<string>Zed</string>"), 20, "<string>Copy</string>");
  WriteFile(copy + "/Contents/Info.plist", info);
  // Anything that updates the installed services, here registering another.
  ASSERT_EQ(Register(Install(NamedSpec("Other", "other"))).exit_status, 0);

  const ProcessResult list = Vantrel({"list"});
  EXPECT_NE(list.out.find("Zed\tupper.sh\tyes\tyes\t" + original + "\tpid "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("the port name upper.sh is shared with " + copy + "; the bus starts " + original),
            std::string::npos)
      << list.out;
  ASSERT_EQ(Vantrel({"restart", "Zed"}).exit_status, 0);
  const ProcessResult restarted = Vantrel({"perform", "Zed", "--text", "b"});
  EXPECT_EQ(restarted.out, "B") << restarted.err;
  fs::remove_all(copy);
  ASSERT_EQ(Vantrel({"restart", "Zed"}).exit_status, 0);
  EXPECT_EQ(Vantrel({"perform", "Zed", "--text", "c"}).out, "C");
}

// A running service whose bundle is removed by hand has nothing left to offer:
// it refuses the request, ends, and the bus no longer starts it.
TEST_F(UntrustedBundles, TheServiceOfARemovedBundleEnds) {
  ServiceSpec setup;
  const std::string bundle = Install(setup);
  ASSERT_EQ(Register(bundle).exit_status, 0);
  ASSERT_EQ(Vantrel({"perform", setup.title, "--text", "x"}).out, "x");
  const std::optional<pid_t> service = OwnerOf(setup.port_name);
  ASSERT_TRUE(service);
  fs::remove_all(bundle);
  const ProcessResult refused = BusctlPerform(setup.port_name, setup.title, {{"NSStringPboardType", "x"}});
  EXPECT_NE(refused.err.find("offers nothing titled \"Sample\""), std::string::npos) << refused.err;
  EXPECT_TRUE(WaitFor([&] { return !Alive(*service); }));
  EXPECT_FALSE(fs::exists(bus_.ActivationFolder() + "/org.vantrel.Service.sample.service"));
}

// Registration claims the port the bundle registers; an entry that names
// another could be started but would never answer, so the bus is never told
// of it and a request fails at once.
TEST_F(UntrustedBundles, AnEntryWhosePortTheBundleDoesNotRegisterIsNeverStarted) {
  const std::string bundle = Install(NamedSpec("Differ", "entry port"));
  std::string info = ReadFile(bundle + "/Contents/Info.plist");
  const std::string registered = "<key>ServiceSkeletonPortName</key><string>entry port";
  info.replace(info.find(registered), registered.size(), "<key>ServiceSkeletonPortName</key><string>other port");
  WriteFile(bundle + "/Contents/Info.plist", info);
  const ProcessResult registering = Register(bundle);
  EXPECT_NE(registering.err.find("names the port entry port, but the bundle registers other port"), std::string::npos)
      << registering.err;
  EXPECT_FALSE(fs::exists(bus_.ActivationFolder() + "/org.vantrel.Service.entry_20port.service"));
  const ProcessResult result = Vantrel({"perform", "Differ", "--text", "x", "--no-notify"});
  EXPECT_EQ(result.exit_status, 3) << result.err;
}

}  // namespace
}  // namespace vantrel::test
