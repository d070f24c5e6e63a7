// The alias file: load, save, and what lands in its sidecar, checked by
// lsar and exiftool as well as by our own reader.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "support/mac_files.h"
#include "platform/alias.h"
#include "platform/apple_double_file.h"
#include "platform/file_manager.h"
#include "base/big_endian.h"
#include "formats/resource_fork.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

constexpr OSType kAlis = FourCharCode("alis");
constexpr OSType kIcns = FourCharCode("icns");
constexpr std::int16_t kCustomIcon = -16455;

class AliasFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    if (home != nullptr) saved_home_ = home;
    setenv("HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
  }

  AliasObject AliasTo(const std::string& path) {
    std::optional<AliasObject> alias = MakeAlias(FileURL::fileURLWithPath(path));
    EXPECT_TRUE(alias) << path;
    return alias.value_or(AliasObject{});
  }

  // The fork of the alias file at `path` as our reader sees it.
  ResourceFork ForkOf(const std::string& path) {
    const auto sidecar = ReadSidecar(path);
    const auto bytes = sidecar ? sidecar->resource_fork() : std::nullopt;
    const auto fork = bytes ? ResourceFork::Parse(*bytes) : std::nullopt;
    EXPECT_TRUE(fork) << path;
    return fork.value_or(ResourceFork());
  }

  test::TempDir dir_;

 private:
  std::optional<std::string> saved_home_;
};

void WriteSidecarBytes(const std::string& path, const std::string& finder_info, const std::string& fork) {
  test::WriteFile(path.substr(0, path.rfind('/') + 1) + "._" + path.substr(path.rfind('/') + 1),
                  test::AppleDoubleBytes("Mac OS X        ", {{9, 50, 32}, {2, 82, static_cast<std::uint32_t>(fork.size())}},
                                         std::string(50, '\0') + finder_info + fork));
}

// The type of each element of an 'icns' family, checking that each is a PNG
// of the size its type stands for.
std::vector<std::string> IconElementTypes(const std::string& icns) {
  namespace be = big_endian;
  std::vector<std::string> types;
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be::Get32(icns, 4), icns.size());
  const std::map<std::string, std::uint32_t> pixels = {{"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128},
                                                       {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
  for (std::size_t at = 8; at + 8 <= icns.size();) {
    const std::string type = icns.substr(at, 4);
    const std::uint32_t length = be::Get32(icns, at + 4);
    const std::string png = icns.substr(at + 8, length - 8);
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << type;
    EXPECT_EQ(be::Get32(png, 16), pixels.at(type)) << type;
    types.push_back(type);
    at += length;
  }
  return types;
}

TEST_F(AliasFile, LoadTakesTheAliasResourceAndNothingElse) {
  test::WriteFile(dir_ / "target.txt", "t");
  const std::string record = AliasTo(dir_ / "target.txt").record;
  const std::string info = test::FinderInfoBytes("TEXT", "ttxt", 0x8000);
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::optional<std::string> expected_record;
  } cases[] = {
      {"nothing at the path, only a sidecar",
       [&](auto& p) { WriteSidecarBytes(p, info, test::ResourceForkBytes({{"alis", 0, "x", record}})); },
       std::nullopt},
      {"no sidecar", [](auto& p) { test::WriteFile(p, ""); }, std::nullopt},
      {"blank fork",
       [&](auto& p) {
         test::WriteFile(p, "");
         WriteSidecarBytes(p, info, test::BlankFork());
       },
       std::nullopt},
      {"other resources only",
       [&](auto& p) {
         test::WriteFile(p, "");
         WriteSidecarBytes(p, info, test::ResourceForkBytes({{"alis", 1, "x", record}, {"icns", 0, std::nullopt, "i"}}));
       },
       std::nullopt},
      {"damaged fork",
       [&](auto& p) {
         test::WriteFile(p, "");
         WriteSidecarBytes(p, info, test::ResourceForkBytes({{"alis", 0, "x", record}}).substr(0, 300));
       },
       std::nullopt},
      {"our record",
       [&](auto& p) {
         test::WriteFile(p, "");
         WriteSidecarBytes(p, info, test::ResourceForkBytes({{"alis", 0, "x", record}}));
       },
       record},
      {"garbage record",
       [&](auto& p) {
         test::WriteFile(p, "");
         WriteSidecarBytes(p, info, test::ResourceForkBytes({{"alis", 0, std::nullopt, "no alias record"}}));
       },
       "no alias record"},
      {"the Mac's kernel layout",
       [&](auto& p) {
         test::WriteFile(p, "");
         test::WriteFile(p.substr(0, p.rfind('/') + 1) + "._Alias Reference",
                         test::KernelSidecar(info, "com.apple.quarantine", "0081;",
                                             test::ResourceForkBytes({{"alis", 0, "x", record}})));
       },
       record},
  };
  for (const auto& c : cases) {
    test::TempDir bundle;
    const std::string path = bundle / "Alias Reference";
    c.make(path);
    const std::optional<AliasObject> loaded = LoadAlias(path);
    ASSERT_EQ(loaded.has_value(), c.expected_record.has_value()) << c.name;
    if (!loaded) continue;
    EXPECT_EQ(loaded->record, *c.expected_record) << c.name;
    EXPECT_EQ(loaded->mount_flags, 0u) << c.name;
    EXPECT_EQ(ResolveAlias(*loaded), *c.expected_record == record ? std::optional(dir_ / "target.txt") : std::nullopt)
        << c.name;
  }
}

TEST_F(AliasFile, SaveWhereNothingExistsCreatesAnEmptyFileAndItsFork) {
  test::WriteFile(dir_ / "script.sh", "#!/bin/sh\n", 0755);
  WriteSidecarBytes(dir_ / "script.sh", test::FinderInfoBytes("TEXT", "R*ch", 0), test::BlankFork());
  const AliasObject alias = AliasTo(dir_ / "script.sh");
  const std::string path = dir_ / "Resources/Alias Reference";
  test::MakeDirs(dir_ / "Resources");
  ASSERT_TRUE(SaveAlias(alias, path).ok());

  EXPECT_EQ(test::ReadFile(path), "");
  const std::string sidecar = test::ReadFile(dir_ / "Resources/._Alias Reference");
  EXPECT_EQ(big_endian::Get16(sidecar, 24), 2);  // Finder information at 50, then the fork at 82
  EXPECT_EQ(sidecar.substr(26, 12), std::string("\0\0\0\x09\0\0\0\x32\0\0\0\x20", 12));
  EXPECT_EQ(big_endian::Get32(sidecar, 42), 82u);
  const ResourceFork fork = ForkOf(path);
  ASSERT_EQ(fork.resources().size(), 1u);
  EXPECT_EQ(fork.resources()[0].type, kAlis);
  EXPECT_EQ(fork.resources()[0].id, 0);
  EXPECT_EQ(fork.resources()[0].name, "Vantrel alias");
  EXPECT_EQ(fork.resources()[0].data, alias.record);
  EXPECT_EQ(LoadAlias(path)->record, alias.record);
  EXPECT_EQ(ResolveAlias(*LoadAlias(path)), dir_ / "script.sh");

  const test::LsarReport lsar = test::Lsar(dir_ / "Resources/._Alias Reference");
  ASSERT_TRUE(lsar.ok) << lsar.raw;
  EXPECT_EQ(lsar.type, FourCharCode("TEXT"));
  EXPECT_EQ(lsar.creator, FourCharCode("R*ch"));
  EXPECT_EQ(lsar.finder_flags, 0x8000u);
  EXPECT_EQ(lsar.fork_size, sidecar.size() - 82);
  if (const auto listing = test::ExiftoolResourceListing(dir_ / "Resources/._Alias Reference")) {
    EXPECT_NE(listing->find("alis resource ID 0x0000 (offset 0x0100, " + std::to_string(alias.record.size()) +
                            " bytes, name='Vantrel alias')"),
              std::string::npos)
        << *listing;
  }
}

TEST_F(AliasFile, SaveChoosesTypeCreatorFlagsAndIconFromTheTarget) {
  const struct {
    const char* name;
    std::function<std::string(const test::TempDir& d)> make_target;  // returns the target path
    std::string type;
    std::string creator;
    std::uint16_t flags;
  } cases[] = {
      {"'TEXT' document",
       [](auto& d) {
         test::WriteFile(d / "doc.txt", "text");
         WriteSidecarBytes(d / "doc.txt", test::FinderInfoBytes("TEXT", "ttxt", 0x0100), test::BlankFork());
         return d / "doc.txt";
       },
       "TEXT", "ttxt", 0x8000},
      {"untyped file",
       [](auto& d) {
         test::WriteFile(d / "notes", "text");
         return d / "notes";
       },
       std::string(4, '\0'), std::string(4, '\0'), 0x8400},
      {"document with a custom icon",
       [](auto& d) {
         test::WriteFile(d / "doc.txt", "text");
         WriteSidecarBytes(d / "doc.txt", test::FinderInfoBytes("TEXT", "ttxt", 0x0400), test::BlankFork());
         return d / "doc.txt";
       },
       "TEXT", "ttxt", 0x8400},
      {"application package",
       [](auto& d) {
         test::WriteFile(d / "Tool.app/Contents/Info.plist", "<plist/>");
         return d / "Tool.app";
       },
       "fapa", "MACS", 0x8400},
      {"application file",
       [](auto& d) {
         test::WriteFile(d / "Tool", "\x7f" "ELF", 0755);
         WriteSidecarBytes(d / "Tool", test::FinderInfoBytes("APPL", "TooL", 0), test::BlankFork());
         return d / "Tool";
       },
       "adrp", "MACS", 0x8400},
      {"plain package",
       [](auto& d) {
         test::MakeDirs(d / "Thing.bundle");
         return d / "Thing.bundle";
       },
       "fpka", "MACS", 0x8000},
      {"package by its property list",
       [](auto& d) {
         test::WriteFile(d / "Thing/Contents/Info.plist", "<plist/>");
         return d / "Thing";
       },
       "fpka", "MACS", 0x8000},
      {"folder",
       [](auto& d) {
         test::MakeDirs(d / "folder");
         return d / "folder";
       },
       "fdrp", "MACS", 0x8000},
      {"volume", [](auto&) { return std::string("/"); }, "hdsk", "MACS", 0x8000},
  };
  for (const auto& c : cases) {
    test::TempDir target_dir, bundle;
    const AliasObject alias = AliasTo(c.make_target(target_dir));
    const std::string path = bundle / "Alias Reference";
    ASSERT_TRUE(SaveAlias(alias, path).ok());

    const test::LsarReport lsar = test::Lsar(bundle / "._Alias Reference");
    ASSERT_TRUE(lsar.ok) << c.name << lsar.raw;
    EXPECT_EQ(lsar.type, big_endian::Get32(c.type, 0)) << c.name;
    EXPECT_EQ(lsar.creator, big_endian::Get32(c.creator, 0)) << c.name;
    EXPECT_EQ(lsar.finder_flags, c.flags) << c.name;
    const ResourceFork fork = ForkOf(path);
    EXPECT_EQ(lsar.fork_size, fork.Serialize()->size()) << c.name;
    const Resource* icon = fork.Find(kIcns, kCustomIcon);
    ASSERT_EQ(icon != nullptr, (c.flags & 0x0400) != 0) << c.name;
    if (icon != nullptr) {
      EXPECT_EQ(icon->name, std::optional<std::string>(std::string())) << c.name;
      EXPECT_FALSE(IconElementTypes(icon->data).empty()) << c.name;
    }
  }
}

TEST_F(AliasFile, IconIsTheThemeIconOfTheTarget) {
  // An untyped text file gets the theme's generic text icon at every size
  // that has a PNG element; 22, 24 and 48 pixels have none.
  test::WriteFile(dir_ / "notes", "text");
  ASSERT_TRUE(SaveAlias(AliasTo(dir_ / "notes"), dir_ / "Alias Reference").ok());
  const ResourceFork fork = ForkOf(dir_ / "Alias Reference");
  const Resource* icon = fork.Find(kIcns, kCustomIcon);
  ASSERT_TRUE(icon);
  EXPECT_EQ(IconElementTypes(icon->data), (std::vector<std::string>{"icp4", "icp5", "ic09"}));
  const std::string small = test::ReadFile("/usr/share/icons/Adwaita/16x16/mimetypes/text-x-generic.png");
  ASSERT_FALSE(small.empty()) << "the Adwaita icon theme is not installed";
  EXPECT_EQ(icon->data.substr(16, small.size()), small);

  // An executable without a known type gets the executable icon; a shell
  // script the script icon of its MIME type.
  for (const auto& [name, icon_name] : {std::pair<std::string, std::string>{"tool", "application-x-executable"},
                                        {"tool.sh", "text-x-script"}}) {
    test::WriteFile(dir_ / name, "#!/bin/sh\n", 0755);
    ASSERT_TRUE(SaveAlias(AliasTo(dir_ / name), dir_ / ("alias " + name)).ok());
    const ResourceFork alias_fork = ForkOf(dir_ / ("alias " + name));
    const Resource* found = alias_fork.Find(kIcns, kCustomIcon);
    ASSERT_TRUE(found) << name;
    const std::string png = test::ReadFile("/usr/share/icons/Adwaita/16x16/mimetypes/" + icon_name + ".png");
    EXPECT_EQ(found->data.substr(16, png.size()), png) << name;
  }
}

TEST_F(AliasFile, SaveOverAnAliasKeepsEverythingElseItHolds) {
  test::WriteFile(dir_ / "doc.txt", "text");
  WriteSidecarBytes(dir_ / "doc.txt", test::FinderInfoBytes("TEXT", "ttxt", 0), test::BlankFork());
  const std::string path = dir_ / "Alias Reference";
  test::WriteFile(path, "data fork content");
  const std::string old_fork = test::ResourceForkBytes({
      {"STR ", 128, "kept", "a string"},
      {"alis", 0, "Someone else", "an old record"},
      {"icns", kCustomIcon, std::nullopt, "an old icon"},
  });
  // A Mac-written sidecar: an attribute and the invisible flag stay.
  test::WriteFile(dir_ / "._Alias Reference",
                  test::KernelSidecar(test::FinderInfoBytes("fdrp", "MACS", 0xC400), "com.apple.quarantine",
                                      "0081;5f000000;Finder;", old_fork));
  const AliasObject alias = AliasTo(dir_ / "doc.txt");
  ASSERT_TRUE(SaveAlias(alias, path).ok());

  EXPECT_EQ(test::ReadFile(path), "data fork content");
  const ResourceFork fork = ForkOf(path);
  ASSERT_EQ(fork.resources().size(), 3u);
  EXPECT_EQ(fork.Find(kAlis, 0)->data, alias.record);
  EXPECT_EQ(fork.Find(FourCharCode("STR "), 128)->data, "a string");
  EXPECT_EQ(fork.Find(FourCharCode("STR "), 128)->name, "kept");
  // No icon is needed for a 'TEXT' target: the old one stays, its flag goes.
  EXPECT_EQ(fork.Find(kIcns, kCustomIcon)->data, "an old icon");
  const test::LsarReport lsar = test::Lsar(dir_ / "._Alias Reference");
  ASSERT_TRUE(lsar.ok) << lsar.raw;
  EXPECT_EQ(lsar.type, FourCharCode("TEXT"));
  EXPECT_EQ(lsar.creator, FourCharCode("ttxt"));
  EXPECT_EQ(lsar.finder_flags, 0xC000u);
  EXPECT_EQ(lsar.extended_attributes.at("com.apple.quarantine"), "0081;5f000000;Finder;");
}

TEST_F(AliasFile, LaterSaveWithoutIconLeavesTheIconAndClearsItsFlag) {
  test::WriteFile(dir_ / "notes", "text");
  test::WriteFile(dir_ / "doc.txt", "text");
  WriteSidecarBytes(dir_ / "doc.txt", test::FinderInfoBytes("TEXT", "ttxt", 0), test::BlankFork());
  const std::string path = dir_ / "Alias Reference";
  ASSERT_TRUE(SaveAlias(AliasTo(dir_ / "notes"), path).ok());
  const ResourceFork first = ForkOf(path);
  ASSERT_TRUE(first.Find(kIcns, kCustomIcon));
  const std::string icon = first.Find(kIcns, kCustomIcon)->data;
  EXPECT_EQ(test::Lsar(dir_ / "._Alias Reference").finder_flags, 0x8400u);

  ASSERT_TRUE(SaveAlias(AliasTo(dir_ / "doc.txt"), path).ok());
  EXPECT_EQ(ForkOf(path).Find(kIcns, kCustomIcon)->data, icon);
  EXPECT_EQ(ResolveAlias(*LoadAlias(path)), dir_ / "doc.txt");
  const test::LsarReport lsar = test::Lsar(dir_ / "._Alias Reference");
  EXPECT_EQ(lsar.finder_flags, 0x8000u);
  EXPECT_EQ(lsar.type, FourCharCode("TEXT"));
}

TEST_F(AliasFile, SaveWritesNothingWhereItCannotOpenTheFork) {
  test::WriteFile(dir_ / "doc.txt", "text");
  const AliasObject alias = AliasTo(dir_ / "doc.txt");

  // Each refusal is reported, with the call and the file it concerns.
  const Status no_folder = SaveAlias(alias, dir_ / "missing folder/Alias Reference");
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error().Describe(), "stat " + (dir_ / "missing folder") + ": No such file or directory");
  EXPECT_FALSE(FileExistsAtPath(dir_ / "missing folder"));

  // A sidecar that is no AppleDouble file, or whose fork is damaged, is not
  // replaced, and no data file appears beside it.
  for (const std::string& damaged :
       {std::string("not AppleDouble"),
        test::AppleDoubleBytes("Mac OS X        ", {{9, 50, 32}, {2, 82, 20}}, std::string(102, '\x01'))}) {
    test::TempDir bundle;
    test::WriteFile(bundle / "._Alias Reference", damaged);
    const Status saved = SaveAlias(alias, bundle / "Alias Reference");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().path, bundle / "._Alias Reference");
    EXPECT_EQ(test::ReadFile(bundle / "._Alias Reference"), damaged);
    EXPECT_FALSE(FileExistsAtPath(bundle / "Alias Reference"));
  }

  test::MakeDirs(dir_ / "a folder");
  EXPECT_EQ(SaveAlias(alias, dir_ / "a folder").error().error, EINVAL);
  EXPECT_FALSE(FileExistsAtPath(dir_ / "._a folder"));
}

TEST_F(AliasFile, UnresolvableRecordIsStoredAsAFolderAlias) {
  const std::string path = dir_ / "Alias Reference";
  ASSERT_TRUE(SaveAlias({"no alias record", 0}, path).ok());
  EXPECT_EQ(LoadAlias(path)->record, "no alias record");
  const test::LsarReport lsar = test::Lsar(dir_ / "._Alias Reference");
  ASSERT_TRUE(lsar.ok) << lsar.raw;
  EXPECT_EQ(lsar.type, FourCharCode("fdrp"));
  EXPECT_EQ(lsar.creator, FourCharCode("MACS"));
  EXPECT_EQ(lsar.finder_flags, 0x8000u);
}

}  // namespace
}  // namespace vantrel
