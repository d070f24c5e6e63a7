// The resource file format: forks as the Resource Manager and other writers
// lay them out, damage in every offset, and what our writer produces.
#include <gtest/gtest.h>

#include "support/mac_files.h"
#include "formats/apple_double.h"
#include "base/big_endian.h"
#include "formats/resource_fork.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

std::string Hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return bytes;
}

// One 'TEXT' resource, ID 128, named "hi", holding "Hello!": 319 bytes.
std::string HelloFork() {
  return Hex("00000100 0000010A 0000000A 00000035") + std::string(240, '\0') + Hex("00000006 48656C6C6F21") +
         std::string(20, '\0') + Hex("0000 0000 001C 0032") + Hex("0000 54455854 0000 000A") +
         Hex("0080 0000 00000000 00000000") + Hex("02 6869");
}

TEST(ResourceFork, ReadsAndWritesTheResourceManagerLayout) {
  const auto fork = ResourceFork::Parse(HelloFork());
  ASSERT_TRUE(fork);
  ASSERT_EQ(fork->resources().size(), 1u);
  const Resource& text = fork->resources()[0];
  EXPECT_EQ(text.type, FourCharCode("TEXT"));
  EXPECT_EQ(text.id, 128);
  EXPECT_EQ(text.name, "hi");
  EXPECT_EQ(text.data, "Hello!");
  EXPECT_EQ(fork->Serialize(), HelloFork());
}

TEST(ResourceFork, EmptyForkIsTheMacsBlankFork) {
  EXPECT_EQ(ResourceFork().Serialize(), test::BlankFork());
  std::string zeroed = test::BlankFork();
  std::fill(zeroed.begin() + 16, zeroed.begin() + 256 + 16, '\0');  // python-rsrcfork's empty.rsrc
  for (const std::string& bytes : {test::BlankFork(), zeroed}) {
    const auto fork = ResourceFork::Parse(bytes);
    ASSERT_TRUE(fork);
    EXPECT_TRUE(fork->resources().empty());
  }
}

TEST(ResourceFork, HonoursOffsetsInsteadOfTheUsualOrder) {
  // Map first, data after it at an odd offset, reference lists in reverse
  // type order, junk in every reserved field, two resources sharing a name.
  namespace be = big_endian;
  std::string map(16, 'J');
  be::Put32(map, 0x00536788);  // handle junk
  be::Put16(map, 0x1234);      // file reference junk
  be::Put16(map, 0);
  be::Put16(map, 28);
  be::Put16(map, 28 + 2 + 16 + 24);
  be::Put16(map, 1);  // two types
  map += "STR ";
  be::Put16(map, 0);
  be::Put16(map, 2 + 16 + 12);  // its list comes second
  map += "icns";
  be::Put16(map, 0);
  be::Put16(map, 2 + 16);
  const std::uint32_t icns_at = 9, str_at = 0;
  for (const auto& [id, data_at] : {std::pair<std::int16_t, std::uint32_t>{-16455, icns_at}, {128, str_at}}) {
    be::Put16(map, static_cast<std::uint16_t>(id));
    be::Put16(map, 0);
    be::Put32(map, data_at);
    be::Put32(map, 0xDEADBEEF);
  }
  map += "\x04same";
  const std::string data = std::string("\x00\x00\x00\x05hello", 9) + std::string("\x00\x00\x00\x03ico", 7);
  std::string fork;
  const std::uint32_t map_at = 17, data_at = map_at + static_cast<std::uint32_t>(map.size());
  be::Put32(fork, data_at);
  be::Put32(fork, map_at);
  be::Put32(fork, static_cast<std::uint32_t>(data.size()));
  be::Put32(fork, static_cast<std::uint32_t>(map.size()));
  fork += "X" + map + data;

  const auto parsed = ResourceFork::Parse(fork);
  ASSERT_TRUE(parsed);
  const Resource* text = parsed->Find(FourCharCode("STR "), 128);
  const Resource* icon = parsed->Find(FourCharCode("icns"), -16455);
  ASSERT_TRUE(text && icon);
  EXPECT_EQ(text->data, "hello");
  EXPECT_EQ(icon->data, "ico");
  EXPECT_EQ(text->name, "same");
  EXPECT_EQ(icon->name, "same");
}

TEST(ResourceFork, RefusesEveryOffsetThatLeavesItsArea) {
  namespace be = big_endian;
  const std::string good = HelloFork();
  const std::size_t map = 0x10A;
  const struct {
    const char* name;
    std::size_t at;
    int width;  // bytes of the field
    std::uint32_t value;
  } cases[] = {
      {"data area past the end", 8, 4, 0x100},
      {"map past the end", 4, 4, 0x10B},
      {"map length past the end", 12, 4, 0x36},
      {"data offset wraps", 0, 4, 0xFFFFFFF0},
      {"type list outside the map", map + 24, 2, 0x34},
      {"reference list outside the map", map + 28 + 8, 2, 0x30},
      {"type count beyond the map", map + 28, 2, 0x0005},
      {"reference count beyond the map", map + 28 + 6, 2, 0x0003},
      {"name outside the map", map + 28 + 10 + 2, 2, 0x0010},
      {"name length past the map", map + 50, 1, 0x09},
      {"data offset outside the data", map + 28 + 10 + 5, 3, 0x00000A},
      {"data length past the data", 0x100, 4, 7},
  };
  for (const auto& c : cases) {
    std::string damaged = good;
    if (c.width == 4) be::Set32(damaged, c.at, c.value);
    if (c.width == 3) be::Set24(damaged, c.at, c.value);
    if (c.width == 2) be::Set16(damaged, c.at, static_cast<std::uint16_t>(c.value));
    if (c.width == 1) damaged[c.at] = static_cast<char>(c.value);
    EXPECT_FALSE(ResourceFork::Parse(damaged)) << c.name;
  }
  EXPECT_FALSE(ResourceFork::Parse(good.substr(0, 15)));
  EXPECT_FALSE(ResourceFork::Parse(good.substr(0, good.size() - 1)));
}

TEST(ResourceFork, RefusesReferencesThatClaimMoreDataThanThereIs) {
  const std::string fork =
      test::ResourceForkBytes({{"TEXT", 1, std::nullopt, "x"}, {"TEXT", 2, std::nullopt, "yyyy"}});
  std::string shared = fork;
  const std::size_t first_reference = 256 + 13 + 28 + 2 + 8;
  big_endian::Set24(shared, first_reference + 5, 5);  // both name the 4-byte resource
  ASSERT_TRUE(ResourceFork::Parse(fork));
  EXPECT_FALSE(ResourceFork::Parse(shared));
}

TEST(ResourceFork, ReplacingOneResourceKeepsTheOthersByteForByte) {
  test::TempDir dir;
  const std::string original = test::ResourceForkBytes({
      {"STR ", 128, "greeting", "Hello"},
      {"alis", 0, "old label", "old record"},
      {"icns", -16455, std::nullopt, "icon bytes"},
      {"alis", 1, std::nullopt, "second alias"},
  });
  auto fork = ResourceFork::Parse(original);
  ASSERT_TRUE(fork);
  fork->Remove(FourCharCode("alis"), 0);
  fork->Add({FourCharCode("alis"), 0, "new label", 0, "new record"});
  const auto bytes = fork->Serialize();
  ASSERT_TRUE(bytes);

  const auto reread = ResourceFork::Parse(*bytes);
  ASSERT_TRUE(reread);
  ASSERT_EQ(reread->resources().size(), 4u);
  EXPECT_EQ(reread->Find(FourCharCode("alis"), 0)->data, "new record");
  EXPECT_EQ(reread->Find(FourCharCode("alis"), 0)->name, "new label");
  const Resource* text = reread->Find(FourCharCode("STR "), 128);
  EXPECT_EQ(text->data, "Hello");
  EXPECT_EQ(text->name, "greeting");
  EXPECT_EQ(reread->Find(FourCharCode("icns"), -16455)->data, "icon bytes");
  EXPECT_FALSE(reread->Find(FourCharCode("icns"), -16455)->name);
  EXPECT_EQ(reread->Find(FourCharCode("alis"), 1)->data, "second alias");

  AppleDouble sidecar;
  sidecar.set_resource_fork(*bytes);
  test::WriteFile(dir / "._f", sidecar.Serialize());
  const auto listing = test::ExiftoolResourceListing(dir / "._f");
  if (!listing) GTEST_SKIP() << "exiftool is not installed";
  EXPECT_NE(listing->find("with 3 entries"), std::string::npos) << *listing;  // it counts types
  EXPECT_NE(listing->find("STR  resource ID 0x0080 (offset 0x0100, 5 bytes, name='greeting')"), std::string::npos)
      << *listing;
  EXPECT_NE(listing->find("alis resource ID 0x0000 (offset 0x0119, 10 bytes, name='new label')"), std::string::npos)
      << *listing;
  EXPECT_NE(listing->find("alis resource ID 0x0001 (offset 0x0109, 12 bytes, name='')"), std::string::npos)
      << *listing;
  EXPECT_NE(listing->find("icns resource ID 0xbfb9 (offset 0x0127, 10 bytes, name='')"), std::string::npos)
      << *listing;
}

TEST(ResourceFork, WriterRefusesWhatTheFormatCannotHold) {
  ResourceFork fork;
  fork.Add({FourCharCode("TEXT"), 1, std::string(256, 'n'), 0, "x"});
  EXPECT_FALSE(fork.Serialize());
  ResourceFork big;
  big.Add({FourCharCode("DATA"), 1, std::nullopt, 0, std::string(1u << 24, 'a')});
  big.Add({FourCharCode("DATA"), 2, std::nullopt, 0, "b"});
  EXPECT_FALSE(big.Serialize());  // the second resource's offset needs 25 bits
}

}  // namespace
}  // namespace vantrel
