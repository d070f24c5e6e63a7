// Finder information and resource forks in AppleDouble sidecars beside files:
// sidecars as the Mac and other writers lay them out, and what we write
// checked by lsar.
#include <gtest/gtest.h>

#include "support/mac_files.h"
#include "platform/apple_double_file.h"
#include "base/big_endian.h"
#include "platform/finder_info.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::AppleDoubleBytes;
using test::FinderInfoBytes;

const std::string kOsasInfo = FinderInfoBytes("osas", "ToyS", 0x0100);

TEST(HFSTypeOfFile, ReadsTheTypeFromEveryLayoutAndIgnoresDamage) {
  const std::string fork = test::ResourceForkBytes({{"TEXT", 128, "hi", "Hello!"}});
  const auto fork_length = static_cast<std::uint32_t>(fork.size());
  const struct {
    const char* name;
    std::optional<std::string> sidecar;  // nullopt: no sidecar at all
    OSType expected;
  } cases[] = {
      {"no sidecar", std::nullopt, 0},
      {"compact", AppleDoubleBytes("Mac OS X        ", {{9, 50, 32}, {2, 82, fork_length}},
                                   std::string(50, '\0') + kOsasInfo + fork),
       kOSAFileType},
      {"kernel layout", test::KernelSidecar(kOsasInfo, "com.apple.quarantine", "0081;", test::BlankFork()),
       kOSAFileType},
      {"reordered, other filler, unknown entry",
       AppleDoubleBytes("Netatalk        ", {{0x80444556, 62, 8}, {2, 70, 0}, {9, 70, 32}},
                        std::string(70, '\0') + kOsasInfo),
       kOSAFileType},
      {"zero filler, Finder information alone", AppleDoubleBytes(std::string(16, '\0'), {{9, 38, 32}},
                                                                 std::string(38, '\0') + kOsasInfo),
       kOSAFileType},
      {"Finder information past the end", AppleDoubleBytes("Mac OS X        ", {{9, 50, 32}},
                                                           std::string(50, '\0') + kOsasInfo.substr(0, 31)),
       0},
      {"Finder information inside the header", AppleDoubleBytes("Mac OS X        ", {{9, 20, 32}},
                                                                std::string(52, '\0')),
       0},
      {"Finder information too short", AppleDoubleBytes("Mac OS X        ", {{9, 38, 8}},
                                                        std::string(38, '\0') + kOsasInfo),
       0},
      {"descriptor table cut short", AppleDoubleBytes("Mac OS X        ", {{9, 50, 32}, {2, 82, 0}},
                                                      std::string(50, '\0')).substr(0, 40),
       0},
      {"AppleSingle magic", "\x00\x05\x16\x00" + AppleDoubleBytes("Mac OS X        ", {{9, 38, 32}},
                                                                  std::string(38, '\0') + kOsasInfo).substr(4),
       0},
      {"empty sidecar", std::string(), 0},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::WriteFile(dir / "script", "#!/bin/sh\n");
    if (c.sidecar) test::WriteFile(dir / "._script", *c.sidecar);
    EXPECT_EQ(HFSTypeOfFile(dir / "script"), c.expected) << c.name;
  }
}

TEST(HFSTypeOfFile, NeedsTheFileItselfAndAFile) {
  test::TempDir dir;
  const std::string sidecar =
      AppleDoubleBytes("Mac OS X        ", {{9, 38, 32}}, std::string(38, '\0') + kOsasInfo);
  test::WriteFile(dir / "._gone", sidecar);  // a sidecar left behind by a deleted file
  EXPECT_EQ(HFSTypeOfFile(dir / "gone"), 0u);
  test::MakeDirs(dir / "folder");
  test::WriteFile(dir / "._folder", sidecar);
  EXPECT_EQ(HFSTypeOfFile(dir / "folder"), 0u);
}

TEST(WriteSidecar, NewSidecarTakesTheCompactMacLayout) {
  test::TempDir dir;
  test::WriteFile(dir / "doc", "");
  const std::string fork = test::ResourceForkBytes({{"alis", 0, "x", std::string(40, 'a')}});
  FinderInfo info;
  info.set_type(FourCharCode("TEXT"));
  info.set_creator(FourCharCode("ttxt"));
  info.set_flags(0x8400, 0x8400);
  AppleDouble sidecar;
  sidecar.set_finder_info(info);
  sidecar.set_resource_fork(fork);
  ASSERT_TRUE(WriteSidecar(dir / "doc", sidecar));

  const std::string written = test::ReadFile(dir / "._doc");
  const auto fork_length = static_cast<std::uint32_t>(fork.size());
  EXPECT_EQ(written, AppleDoubleBytes("Mac OS X        ", {{9, 50, 32}, {2, 82, fork_length}},
                                      std::string(50, '\0') + FinderInfoBytes("TEXT", "ttxt", 0x8400) + fork));
  const test::LsarReport lsar = test::Lsar(dir / "._doc");
  ASSERT_TRUE(lsar.ok) << lsar.raw;
  EXPECT_EQ(lsar.type, FourCharCode("TEXT"));
  EXPECT_EQ(lsar.creator, FourCharCode("ttxt"));
  EXPECT_EQ(lsar.finder_flags, 0x8400u);
  EXPECT_EQ(lsar.fork_size, fork.size());
  EXPECT_EQ(HFSTypeOfFile(dir / "doc"), FourCharCode("TEXT"));
}

TEST(WriteSidecar, RewriteOfAKernelSidecarKeepsItsAttributes) {
  test::TempDir dir;
  test::WriteFile(dir / "doc", "");
  const std::string original =
      test::KernelSidecar(kOsasInfo, "com.apple.quarantine", "0081;5f000000;Safari;", test::BlankFork());
  test::WriteFile(dir / "._doc", original);

  auto sidecar = ReadSidecar(dir / "doc");
  ASSERT_TRUE(sidecar);
  FinderInfo info = *sidecar->finder_info();
  info.set_flags(0x8000, 0x8400);
  sidecar->set_finder_info(info);
  const std::string fork = test::ResourceForkBytes({{"alis", 0, "x", "record"}});
  sidecar->set_resource_fork(fork);
  ASSERT_TRUE(WriteSidecar(dir / "doc", *sidecar));

  const std::string written = test::ReadFile(dir / "._doc");
  // Everything up to the fork stays where the Mac put it, but the fork's
  // length and the flags.
  EXPECT_EQ(written.substr(0, 46), original.substr(0, 46));
  EXPECT_EQ(written.substr(50, 8), original.substr(50, 8));
  EXPECT_EQ(written.substr(60, 3810 - 60), original.substr(60, 3810 - 60));
  EXPECT_EQ(written.substr(3810), fork);
  const test::LsarReport lsar = test::Lsar(dir / "._doc");
  ASSERT_TRUE(lsar.ok) << lsar.raw;
  EXPECT_EQ(lsar.type, kOSAFileType);
  EXPECT_EQ(lsar.finder_flags, 0x8100u);
  EXPECT_EQ(lsar.fork_size, fork.size());
  EXPECT_EQ(lsar.extended_attributes.at("com.apple.quarantine"), "0081;5f000000;Safari;");
}

TEST(WriteSidecar, AddedEntryMovesTheAttributeBlockWithItsOffsets) {
  // A comment entry and Finder information with attributes but no fork: the
  // fork's descriptor pushes both down by 12 bytes.
  test::TempDir dir;
  test::WriteFile(dir / "doc", "");
  const std::string comment = "a comment";
  const std::uint32_t info_at = 26 + 2 * 12 + static_cast<std::uint32_t>(comment.size());
  const std::string info_block = test::FinderInfoWithAttribute(info_at, kOsasInfo, "com.apple.metadata:tags", "red");
  test::WriteFile(dir / "._doc",
                  AppleDoubleBytes("Mac OS X        ",
                                   {{4, 50, static_cast<std::uint32_t>(comment.size())},
                                    {9, info_at, static_cast<std::uint32_t>(info_block.size())}},
                                   std::string(50, '\0') + comment + info_block));
  auto sidecar = ReadSidecar(dir / "doc");
  ASSERT_TRUE(sidecar);
  sidecar->set_resource_fork(test::BlankFork());
  ASSERT_TRUE(WriteSidecar(dir / "doc", *sidecar));

  const std::string written = test::ReadFile(dir / "._doc");
  EXPECT_EQ(written.substr(26 + 3 * 12, comment.size()), comment);
  EXPECT_EQ(written.substr(info_at + 12),
            test::FinderInfoWithAttribute(info_at + 12, kOsasInfo, "com.apple.metadata:tags", "red") + test::BlankFork());
  const test::LsarReport lsar = test::Lsar(dir / "._doc");
  ASSERT_TRUE(lsar.ok) << lsar.raw;
  EXPECT_EQ(lsar.extended_attributes.at("com.apple.metadata:tags"), "red");
  EXPECT_EQ(HFSTypeOfFile(dir / "doc"), kOSAFileType);
}

TEST(ReadSidecar, DamagedSidecarIsNotTakenForAnEmptyOne) {
  test::TempDir dir;
  test::WriteFile(dir / "doc", "");
  test::WriteFile(dir / "._doc", "not an AppleDouble file at all");
  EXPECT_FALSE(ReadSidecar(dir / "doc"));
  test::MakeDirs(dir / "._dir-sidecar");
  EXPECT_FALSE(ReadSidecar(dir / "dir-sidecar"));
}

}  // namespace
}  // namespace vantrel
