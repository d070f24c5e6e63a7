// Alias records: ours round trip, records laid out as a Mac writes them
// (versions 2 and 3) give their path, and damaged bytes are refused.
#include <gtest/gtest.h>

#include "support/mac_files.h"
#include "formats/alias_record.h"
#include "base/big_endian.h"

namespace vantrel {
namespace {

namespace be = big_endian;
using test::MacVersion2Record;
using test::MacVersion3Record;

TEST(AliasRecord, OursRoundTripsAndHasApplesLayout) {
  AliasRecord record;
  record.kind = AliasKind::kFile;
  record.volume_name = "data";
  record.target_name = "Straße: tools.sh";
  record.parent_name = "bin";
  record.volume_path = "/mnt/data";
  record.path_on_volume = "/home/me/bin/Straße: tools.sh";
  record.target_creation_date = 0xE0000001;
  record.type = FourCharCode("TEXT");
  record.creator = FourCharCode("ttxt");
  record.target_identity = FileIdentity{0x0803, 1234567, BirthTime{1700000000, 999999999}};
  record.parent_identity = FileIdentity{0x0803, 42, std::nullopt};

  const std::optional<std::string> bytes = EncodeAliasRecord(record);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(be::Get16(*bytes, 4), bytes->size());
  EXPECT_EQ(be::Get16(*bytes, 6), 2);
  EXPECT_EQ(bytes->substr(122, 8), "TEXTttxt");  // type before creator
  EXPECT_EQ(bytes->substr(50, 18), "\x11Stra\xC3\x9F" "e/ tools.sh");  // HFS names show ':' as '/'
  EXPECT_EQ(bytes->substr(bytes->size() - 4), std::string("\xFF\xFF\x00\x00", 4));

  const std::optional<AliasRecord> parsed = ParseAliasRecord(*bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->target_name, record.target_name);
  EXPECT_EQ(parsed->parent_name, "bin");
  EXPECT_EQ(parsed->volume_name, "data");
  EXPECT_EQ(parsed->PosixPath(), "/mnt/data/home/me/bin/Straße: tools.sh");
  EXPECT_EQ(parsed->target_creation_date, 0xE0000001);
  EXPECT_EQ(parsed->type, FourCharCode("TEXT"));
  EXPECT_EQ(parsed->creator, FourCharCode("ttxt"));
  ASSERT_TRUE(parsed->target_identity && parsed->parent_identity);
  EXPECT_EQ(parsed->target_identity->inode, 1234567u);
  EXPECT_EQ(parsed->target_identity->birth, (BirthTime{1700000000, 999999999}));
  EXPECT_EQ(parsed->parent_identity->inode, 42u);
  EXPECT_FALSE(parsed->parent_identity->birth);
}

TEST(AliasRecord, NameThatIsNotUtf8StillFindsItsPath) {
  AliasRecord record;
  record.target_name = "caf\xE9.sh";
  record.volume_path = "/";
  record.path_on_volume = "/tmp/caf\xE9.sh";
  const auto parsed = ParseAliasRecord(*EncodeAliasRecord(record));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->PosixPath(), "/tmp/caf\xE9.sh");
}

TEST(AliasRecord, ReadsRecordsWrittenOnAMac) {
  const struct {
    const char* name;
    std::string bytes;
    std::string path;
    std::string target_name;
    AliasKind kind;
  } cases[] = {
      {"version 2, boot volume", MacVersion2Record("/Users/me/doc.txt", "/"), "/Users/me/doc.txt", "doc.txt",
       AliasKind::kFile},
      {"version 2, path without its leading slash", MacVersion2Record("Users/me/doc.txt", "/Volumes/Data"),
       "/Volumes/Data/Users/me/doc.txt", "doc.txt", AliasKind::kFile},
      {"version 3", MacVersion3Record(), "/Volumes/Data/Users/me/Scripts", "Scripts", AliasKind::kFolder},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseAliasRecord(c.bytes);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->PosixPath(), c.path) << c.name;
    EXPECT_EQ(parsed->target_name, c.target_name) << c.name;
    EXPECT_EQ(parsed->kind, c.kind) << c.name;
    EXPECT_FALSE(parsed->target_identity) << c.name;
  }
  const auto v2 = ParseAliasRecord(MacVersion2Record("/Users/me/doc.txt", "/"));
  EXPECT_EQ(v2->volume_name, "Macintosh HD");
  EXPECT_EQ(v2->type, FourCharCode("TEXT"));
  EXPECT_EQ(v2->parent_name, "me");
}

TEST(AliasRecord, RefusesWhatIsNoRecord) {
  const std::string good = MacVersion2Record("/Users/me/doc.txt", "/");
  auto with = [&](std::size_t at, std::uint16_t value) {
    std::string bytes = good;
    be::Set16(bytes, at, value);
    return bytes;
  };
  std::string runaway_tag = good;
  be::Set16(runaway_tag, 152, 0x4000);  // the first tag's length runs past the end
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is not an alias record, only some text of the right length to pass the size checks"},
      {"version 1", with(6, 1)},
      {"version 4", with(6, 4)},
      {"size beyond the bytes", with(4, static_cast<std::uint16_t>(good.size() + 1))},
      {"size below the fixed part", with(4, 149)},
      {"unknown kind", with(8, 7)},
      {"volume name longer than Str27", with(10, 0x1C00)},
      {"target name longer than Str63", with(50, 0x4000)},
      {"tag past the end", runaway_tag},
      {"cut inside the tags", good.substr(0, good.size() - 7)},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    EXPECT_FALSE(ParseAliasRecord(bytes)) << c.name;
  }
}

}  // namespace
}  // namespace vantrel
