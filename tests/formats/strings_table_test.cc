#include "formats/strings_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

// UTF-16 of ASCII-and-Latin-1 text, with the byte-order mark of its order.
std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}

TEST(StringsTableTest, ParsesEntriesCommentsAndEscapes) {
  const struct {
    const char* name;
    std::string text;
    StringsTable expected;
  } cases[] = {
      {"entries and comments",
       "/* The alert */\n\"OK\" = \"D'accord\";\n// line comment \"x\" = \"y\";\n"
       "\"Cancel\"=\"Annuler\" ; /* trailing */",
       {{"OK", "D'accord"}, {"Cancel", "Annuler"}}},
      {"escapes", R"("a\"b\\c" = "line\nnext\ttab\rcr";)", {{"a\"b\\c", "line\nnext\ttab\rcr"}}},
      {"unicode escapes", R"("caf\U00e9" = "\U00C9t\u00e9";)", {{"caf\xC3\xA9", "\xC3\x89t\xC3\xA9"}}},
      {"surrogate pair", R"("smile" = "\UD83D\UDE00";)", {{"smile", "\xF0\x9F\x98\x80"}}},
      {"lone surrogates", R"("a" = "\UD83Dx\UDE00";)", {{"a", "\xEF\xBF\xBDx\xEF\xBF\xBD"}}},
      {"unquoted", "Pick_Script.2 = \"Choisir\";\nShort = value.1;", {{"Pick_Script.2", "Choisir"}, {"Short", "value.1"}}},
      {"key alone", "\"Same\";", {{"Same", "Same"}}},
      {"later wins", "\"k\" = \"1\"; \"k\" = \"2\";", {{"k", "2"}}},
      {"utf-8 mark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStringsTable(c.text), c.expected) << c.name;
}

TEST(StringsTableTest, ReadsUtf16OfBothByteOrders) {
  const std::u16string text = u"/* é */ \"Cancel\" = \"Abbrechen \u00fc \U0001F600\";";
  const StringsTable expected{{"Cancel", "Abbrechen \xC3\xBC \xF0\x9F\x98\x80"}};
  EXPECT_EQ(ParseStringsTable(Utf16(text, false)), expected);
  EXPECT_EQ(ParseStringsTable(Utf16(text, true)), expected);
}

TEST(StringsTableTest, DamagedTableKeepsWhatCameBeforeTheDamage) {
  const StringsTable first{{"a", "1"}};
  const struct {
    const char* name;
    std::string text;
    StringsTable expected;
  } cases[] = {
      {"missing semicolon", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", first},
      {"missing value", "\"a\" = \"1\"; \"b\" = ;", first},
      {"unterminated string", "\"a\" = \"1\"; \"b\" = \"2", first},
      {"escape at the end", "\"a\" = \"1\"; \"b\" = \"2\\", first},
      {"short unicode escape", "\"a\" = \"1\"; \"b\" = \"\\U12\";", first},
      {"unterminated comment", "\"a\" = \"1\"; /* \"b\" = \"2\";", first},
      {"stray character", "\"a\" = \"1\"; = \"b\";", first},
      {"not UTF-8", "\"a\" = \"1\"; \"b\" = \"\xFF\";", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStringsTable(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace vantrel
