#include "formats/property_list.h"
#include "formats/plist_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vantrel::plist {
namespace {

using test::Python;
using test::TempDir;

// libplist linked the ordinary way: the codec does not care how it was opened.
const Library& Linked() {
  static const Library library = [] {
    Library linked;
#define VANTREL_PLIST_LINKED(name) linked.name = &::name;
    VANTREL_PLIST_FUNCTIONS(VANTREL_PLIST_LINKED)
#undef VANTREL_PLIST_LINKED
    return linked;
  }();
  return library;
}

// The same value as kPlistlibValue below, as our types hold it.
Dictionary ExpectedValue(double fractional_date) {
  return Dictionary{
      {"text", "Gr\xC3\xBC\xC3\x9F" "e, \xF0\x9F\x98\x80 & <tags> \"quoted\""},
      {"empty text", ""},
      {"zero", Integer{0}},
      {"negative", Integer{-1728}},
      {"min", Integer{INT64_MIN}},
      {"max", Integer{INT64_MAX}},
      {"unsigned", UnsignedInteger{UINT64_MAX}},
      {"above signed", UnsignedInteger{std::uint64_t{1} << 63}},
      {"real", 0.1},
      {"huge", 1e300},
      {"negative real", -2.5},
      {"tiny", 5e-324},
      {"yes", true},
      {"no", false},
      {"date", Date{819030896}},
      {"before 1933", Date{-3187296000.0}},
      {"after 2069", Date{3137184001.0}},
      {"fraction", Date{fractional_date}},
      {"data", Data{std::string("\x00\x01\xFE\xFF", 4)}},
      {"empty data", Data{}},
      {"array", Array{Integer{1}, "two", Array{3.5, Array{}}, Dictionary{}}},
      {"dict", Dictionary{{"nested", Dictionary{{"deeper", Array{true}}}}}},
  };
}

constexpr const char* kPlistlibValue = R"(
import datetime, plistlib, sys
value = {
    'text': 'Grüße, 😀 & <tags> "quoted"',
    'empty text': '',
    'zero': 0, 'negative': -1728, 'min': -2**63, 'max': 2**63 - 1,
    'unsigned': 2**64 - 1, 'above signed': 2**63,
    'real': 0.1, 'huge': 1e300, 'negative real': -2.5, 'tiny': 5e-324,
    'yes': True, 'no': False,
    'date': datetime.datetime(2026, 12, 15, 12, 34, 56),
    'before 1933': datetime.datetime(1900, 1, 1),
    'after 2069': datetime.datetime(2100, 6, 1, 0, 0, 1),
    'fraction': datetime.datetime(2000, 12, 31, 23, 58, 20, 500000),
    'data': b'\x00\x01\xfe\xff', 'empty data': b'',
    'array': [1, 'two', [3.5, []], {}],
    'dict': {'nested': {'deeper': [True]}},
}
fmt = plistlib.FMT_BINARY if sys.argv[1] == 'binary' else plistlib.FMT_XML
sys.stdout.buffer.write(plistlib.dumps(value, fmt=fmt))
)";

TEST(PropertyListTest, ReadsWhatPlistlibWritesInBothForms) {
  // The XML form keeps whole seconds (plistlib rounds down); binary keeps the fraction.
  const struct {
    const char* form;
    double fractional_date;
  } cases[] = {{"xml", -100}, {"binary", -99.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::optional<Value> parsed = Parse(Linked(), Python(kPlistlibValue, {c.form}));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, Value(ExpectedValue(c.fractional_date)));
  }
}

TEST(PropertyListTest, PlistlibReadsTheXmlWeWrite) {
  TempDir dir;
  const std::string path = dir / "Info.plist";
  Dictionary value = ExpectedValue(-100);
  value["carriage returns"] = "line\r\nnext\r";
  value["key with \r and &"] = "x";
  const std::optional<std::string> xml = ToXml(Linked(), value);
  ASSERT_TRUE(xml.has_value());
  test::WriteFile(path, *xml);
  // plistlib reads our file with expat and hands it back in binary, which we
  // compare with what we wrote; the CR check is made on its side too.
  const std::string echoed = Python(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    value = plistlib.load(f)
assert value['carriage returns'] == 'line\r\nnext\r', repr(value['carriage returns'])
sys.stdout.buffer.write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
)",
                                    {path});
  const std::optional<Value> back = Parse(Linked(), echoed);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, Value(value));
  // Our own reader takes the same file back unchanged.
  EXPECT_EQ(Parse(Linked(), test::ReadFile(path)), std::optional<Value>(value));
}

TEST(PropertyListTest, NonFiniteRealsSurviveAndPlistlibReadsThem) {
  const Array reals{INFINITY, -INFINITY};
  const std::optional<std::string> xml = ToXml(Linked(), reals);
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(Parse(Linked(), *xml), std::optional<Value>(reals));
  EXPECT_EQ(Python("import plistlib, sys; print(plistlib.loads(sys.argv[1].encode()))", {*xml}), "[inf, -inf]\n");
  const std::optional<Value> nan = Parse(Linked(), "<plist><real>nan</real></plist>");
  ASSERT_TRUE(nan.has_value());
  ASSERT_NE(std::get_if<Real>(&*nan), nullptr);
  EXPECT_TRUE(std::isnan(*std::get_if<Real>(&*nan)));
}

TEST(PropertyListTest, CarriageReturnIsWrittenAsCharacterReference) {
  const std::optional<std::string> xml = ToXml(Linked(), Value("a\rb"));
  ASSERT_TRUE(xml.has_value());
  EXPECT_NE(xml->find("<string>a&#13;b</string>"), std::string::npos) << *xml;
  EXPECT_EQ(xml->find('\r'), std::string::npos);
}

TEST(PropertyListTest, ByteOrderMarkBeforeXmlIsSkipped) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>ServiceSkeletonPortName</key><string>script.sh</string></dict></plist>";
  EXPECT_EQ(Parse(Linked(), "\xEF\xBB\xBF" + xml), Parse(Linked(), xml));
  EXPECT_EQ(Parse(Linked(), xml), std::optional<Value>(Dictionary{{"ServiceSkeletonPortName", "script.sh"}}));
}

TEST(PropertyListTest, BytesThatAreNoPropertyListGiveNothing) {
  // A valid binary list, so that a truncated copy of it can be tried, and two
  // whose dictionary keys hold a NUL (ASCII and UTF-16), on which libplist aborts.
  const std::string binary_lists = Python(R"(
import plistlib, sys
for value in [{'a': [1, 2]}, {'a\0b': 1}, {'\u00e9\0': 1}]:
    sys.stdout.buffer.write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY) + b'<end>')
)",
                                          {});
  std::vector<std::string> binary;
  for (std::size_t at = 0, end; (end = binary_lists.find("<end>", at)) != std::string::npos; at = end + 5) {
    binary.push_back(binary_lists.substr(at, end - at));
  }
  ASSERT_EQ(binary.size(), 3u);
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF",
      "hello",
      "<plist><string>unclosed</plist>",
      "<plist><dict><string>not a key</string></dict></plist>",
      "<plist><!-- never ends",
      binary[0].substr(0, binary[0].size() - 1),
      "bplist00",
      binary[1],
      binary[2],
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Parse(Linked(), bytes), std::nullopt) << bytes;
  }
  EXPECT_TRUE(Parse(Linked(), binary[0]).has_value());
}

std::string NestedXmlArrays(int depth) {
  std::string xml = "<plist>";
  for (int i = 0; i < depth; ++i) xml += "<array>";
  for (int i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>";
}

// A binary list of `count` objects whose object i is an array holding
// `references_per_array` references to object i + 1; the last is empty.
std::string ChainedBinaryArrays(int count, int references_per_array, bool last_points_to_first = false) {
  std::string bytes = "bplist00";
  std::vector<std::uint64_t> offsets;
  auto put = [&bytes](std::uint64_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
  };
  for (int i = 0; i < count; ++i) {
    offsets.push_back(bytes.size());
    const bool last = i == count - 1;
    if (last && !last_points_to_first) {
      bytes += '\xA0';
      continue;
    }
    bytes += static_cast<char>(0xA0 | references_per_array);
    for (int k = 0; k < references_per_array; ++k) put(last ? 0 : i + 1, 4);
  }
  const std::uint64_t table = bytes.size();
  for (const std::uint64_t offset : offsets) put(offset, 8);
  bytes.append(6, '\0');
  put(8, 1);
  put(4, 1);
  put(count, 8);
  put(0, 8);
  put(table, 8);
  return bytes;
}

TEST(PropertyListTest, NestingDeeperThanTheWriterTakesIsRefused) {
  // A few hundred levels are fine; far more would overflow libplist's stack.
  EXPECT_TRUE(Parse(Linked(), NestedXmlArrays(300)).has_value());
  EXPECT_TRUE(Parse(Linked(), ChainedBinaryArrays(300, 1)).has_value());
  for (const int depth : {600, 1000000}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(Parse(Linked(), NestedXmlArrays(depth)), std::nullopt);
    EXPECT_EQ(Parse(Linked(), ChainedBinaryArrays(depth, 1)), std::nullopt);
  }
  // Objects that each name the next twice: ten expand to 2^10 nodes, forty
  // would expand to 2^40.
  EXPECT_TRUE(Parse(Linked(), ChainedBinaryArrays(10, 2)).has_value());
  EXPECT_EQ(Parse(Linked(), ChainedBinaryArrays(40, 2)), std::nullopt);
  EXPECT_EQ(Parse(Linked(), ChainedBinaryArrays(5, 1, /*last_points_to_first=*/true)), std::nullopt);

  Value deep = Array{};
  for (int i = 1; i < 600; ++i) deep = Array{std::move(deep)};
  EXPECT_EQ(ToXml(Linked(), deep), std::nullopt);
}

TEST(PropertyListTest, DescriptionIsTheOneLineOldStyleForm) {
  const struct {
    Value value;
    const char* expected;
  } cases[] = {
      {Dictionary{{"NSAppleScriptErrorMessage", "Can't get x."}, {"NSAppleScriptErrorNumber", Integer{-1728}}},
       "{ NSAppleScriptErrorMessage = \"Can't get x.\"; NSAppleScriptErrorNumber = -1728; }"},
      {Array{"plain", "two words", "", "say \"hi\" \\ bye", "a\nb\tc"},
       R"(( plain, "two words", "", "say \"hi\" \\ bye", "a\nb\tc" ))"},
      {Array{Integer{3}, 2.5, 3.0, true, false, UnsignedInteger{UINT64_MAX}},
       "( 3, 2.5, 3, 1, 0, 18446744073709551615 )"},
      {Data{std::string("\x0a\x0b\x0c\x0d\x0e", 5)}, "<0a0b0c0d 0e>"},
      {Date{819030896}, "\"2026-12-15 12:34:56 +0000\""},
      {Dictionary{{"a b", Array{}}, {"c", Dictionary{}}, {"d", Dictionary{{"e", Array{Integer{1}}}}}},
       "{ \"a b\" = (); c = {}; d = { e = ( 1 ); }; }"},
      {Value("/usr/bin/env"), "/usr/bin/env"},
  };
  for (const auto& c : cases) EXPECT_EQ(Description(c.value), c.expected);
}

}  // namespace
}  // namespace vantrel::plist
