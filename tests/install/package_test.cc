// The Debian package: `cpack -G DEB` from the build, read back with dpkg-deb
// and checked by lintian where it is installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "install/installed.h"

namespace vantrel::test {
namespace {

TEST(Package, HasTheRightControlFieldsAndFiles) {
  TempDir dir;
  const ProcessResult made =
      RunProcess({VANTREL_CPACK, "-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", dir.path()});
  ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_NE(deb, "") << made.out;
  EXPECT_TRUE(std::filesystem::path(deb).filename().string().starts_with("vantrel_" VANTREL_VERSION "-1_")) << deb;

  auto field = [&](const std::string& name) { return RunProcess({"/usr/bin/dpkg-deb", "-f", deb, name}).out; };
  EXPECT_EQ(field("Package"), "vantrel\n");
  EXPECT_EQ(field("Version"), VANTREL_VERSION "-1\n");
  EXPECT_NE(field("Maintainer"), "");
  EXPECT_EQ(field("Maintainer").find("@localhost"), std::string::npos);
  EXPECT_NE(field("Description"), "");
  const std::string depends = field("Depends");
  // The libraries the programs link, found by dpkg-shlibdeps; ICU and libxcb,
  // which are opened when first needed; and the programs they start.
  for (const char* dependency : {"libc6", "libplist3", "libsystemd0", "libicu72", "libxcb1", "libxcb-xtest0", "dbus",
                                 "zenity", "xclip | wl-clipboard"}) {
    EXPECT_NE(depends.find(dependency), std::string::npos) << dependency << " in " << depends;
  }

  const std::string files = RunProcess({"/usr/bin/dpkg-deb", "-c", deb}).out;
  for (const char* file : {"./usr/bin/vantrel", "./usr/lib/vantrel/vantrel-service", "./usr/share/man/man1/vantrel.1.gz",
                           "./usr/share/man/man1/vantrel-service.1.gz", "./usr/share/man/man5/vantrel-service.5.gz",
                           "./usr/share/doc/vantrel/copyright", "./usr/share/doc/vantrel/changelog.Debian.gz",
                           "./usr/share/bash-completion/completions/vantrel",
                           "./usr/share/zsh/vendor-completions/_vantrel",
                           "./usr/share/fish/vendor_completions.d/vantrel.fish", "./usr/share/doc/vantrel/README.md",
                           "./usr/share/doc/vantrel/examples/sort_lines.applescript"}) {
    EXPECT_NE(files.find(std::string(file) + "\n"), std::string::npos) << file << " in\n" << files;
  }
  // Nothing of the build or the tests comes along.
  EXPECT_EQ(files.find("test"), std::string::npos) << files;
  EXPECT_EQ(files.find("./usr/local"), std::string::npos) << files;

  // What a Debian maintainer checks first: no lintian error.
  if (access("/usr/bin/lintian", X_OK) != 0) {
    GTEST_SKIP() << "lintian is not installed ('scripts/setup --test' installs it)";
  }
  const ProcessResult lintian = RunProcess({"/usr/bin/lintian", "--fail-on", "error", deb});
  EXPECT_EQ(lintian.exit_status, 0) << lintian.out << lintian.err;
}

}  // namespace
}  // namespace vantrel::test
