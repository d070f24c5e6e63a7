#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "applescript/apple_script.h"

namespace vantrel {
namespace {

using Descriptor = AppleEventDescriptor;

std::vector<std::string> Texts(const Descriptor& list) {
  std::vector<std::string> texts;
  for (long i = 1; i <= list.numberOfItems(); ++i)
    texts.push_back(list.descriptorAtIndex(i)->stringValue().value_or("?"));
  return texts;
}

TEST(DescriptorTest, ListInsertReplacesAppendsOrIgnoresAsTheMacDoes) {
  struct Insert {
    long index;
    std::vector<std::string> after;
  };
  const Insert inserts[] = {
      {1, {"x", "b", "c"}},       // replaces the first item
      {3, {"a", "b", "x"}},       // replaces the last
      {4, {"a", "b", "c", "x"}},  // count + 1 appends
      {0, {"a", "b", "c", "x"}},  // 0 appends
      {5, {"a", "b", "c"}},       // past count + 1: nothing
      {-1, {"a", "b", "c"}},      // negative: nothing
  };
  for (const Insert& insert : inserts) {
    Descriptor list = Descriptor::listDescriptor();
    for (const char* text : {"a", "b", "c"}) list.insertDescriptor(Descriptor::descriptorWithString(text), 0);
    list.insertDescriptor(Descriptor::descriptorWithString("x"), insert.index);
    EXPECT_EQ(Texts(list), insert.after) << "index " << insert.index;
  }
  EXPECT_FALSE(Descriptor::listDescriptor().descriptorAtIndex(0));
  EXPECT_FALSE(Descriptor::listDescriptor().descriptorAtIndex(1));

  Descriptor text = Descriptor::descriptorWithString("t");
  text.insertDescriptor(Descriptor::descriptorWithInt32(1), 1);
  EXPECT_EQ(text.numberOfItems(), 0);
}

TEST(DescriptorTest, CopiesAreIndependent) {
  Descriptor list = Descriptor::listDescriptor();
  list.insertDescriptor(Descriptor::descriptorWithString("a"), 1);
  Descriptor copy = list;
  copy.insertDescriptor(Descriptor::descriptorWithString("b"), 0);
  EXPECT_EQ(list.numberOfItems(), 1);
  EXPECT_EQ(copy.numberOfItems(), 2);
}

TEST(DescriptorTest, RecordsKeepEntriesByKeywordInFirstSetOrder) {
  Descriptor record = Descriptor::recordDescriptor();
  record.setParamDescriptor(Descriptor::descriptorWithInt32(1), FourCharCode("aaaa"));
  record.setParamDescriptor(Descriptor::descriptorWithInt32(2), FourCharCode("bbbb"));
  record.setParamDescriptor(Descriptor::descriptorWithInt32(3), FourCharCode("aaaa"));
  ASSERT_EQ(record.numberOfItems(), 2);
  EXPECT_EQ(record.keywordForDescriptorAtIndex(1), FourCharCode("aaaa"));
  EXPECT_EQ(record.paramDescriptorForKeyword(FourCharCode("aaaa"))->stringValue(), "3");
  EXPECT_FALSE(record.paramDescriptorForKeyword(FourCharCode("cccc")));
  // A list takes no keyword entries.
  Descriptor list = Descriptor::listDescriptor();
  list.setParamDescriptor(Descriptor::descriptorWithInt32(1), FourCharCode("aaaa"));
  EXPECT_EQ(list.numberOfItems(), 0);
}

TEST(DescriptorTest, EventCarriesItsAttributesAndParameters) {
  const std::int32_t pid = 4242;
  const Descriptor target = Descriptor::initWithDescriptorType(typeKernelProcessID, &pid, sizeof pid);
  Descriptor event = Descriptor::initWithEventClass(kASAppleScriptSuite, kASSubroutineEvent, target,
                                                    kAutoGenerateReturnID, kAnyTransactionID);
  event.setParamDescriptor(Descriptor::descriptorWithString("process"), keyASSubroutineName);
  EXPECT_EQ(event.descriptorType(), typeAppleEvent);
  EXPECT_EQ(event.eventClass(), kASAppleScriptSuite);
  EXPECT_EQ(event.eventID(), kASSubroutineEvent);
  EXPECT_EQ(event.returnID(), -1);
  EXPECT_EQ(event.transactionID(), 0);
  EXPECT_EQ(event.attributeDescriptorForKeyword(keyAddressAttr), target);
  EXPECT_EQ(event.paramDescriptorForKeyword(keyASSubroutineName)->stringValue(), "process");
  EXPECT_EQ(Descriptor::descriptorWithString("x").eventClass(), 0u);
}

TEST(DescriptorTest, StringValueGivesTextForTextAndNumbersOnly) {
  const std::string utf16_bad = [] {
    const char16_t units[] = {u'a', 0xD800, u'b'};  // an unpaired surrogate
    return std::string(reinterpret_cast<const char*>(units), sizeof units);
  }();
  const std::string utf8 = "ünï";
  struct Row {
    const char* name;
    Descriptor descriptor;
    std::optional<std::string> text;
  };
  const Row rows[] = {
      {"utxt", Descriptor::descriptorWithString("Grüße 😀"), "Grüße 😀"},
      {"utxt_empty", Descriptor::descriptorWithString(""), ""},
      {"utxt_not_utf8_input", Descriptor::descriptorWithString("a\xFF"), "a\uFFFD"},
      {"utxt_unpaired_surrogate",
       Descriptor::initWithDescriptorType(typeUnicodeText, utf16_bad.data(), utf16_bad.size()), "a\uFFFDb"},
      {"utf8", Descriptor::initWithDescriptorType(typeUTF8Text, utf8.data(), utf8.size()), "ünï"},
      {"long", Descriptor::descriptorWithInt32(-12), "-12"},
      {"doub", Descriptor::descriptorWithDouble(2.5), "2.5"},
      {"bool", Descriptor::descriptorWithBoolean(true), "true"},
      {"list", Descriptor::listDescriptor(), std::nullopt},
      {"record", Descriptor::recordDescriptor(), std::nullopt},
      {"missing_value", Descriptor::missingValueDescriptor(), std::nullopt},
      {"null", Descriptor::nullDescriptor(), std::nullopt},
      {"long_of_wrong_size", Descriptor::initWithDescriptorType(typeSInt32, "ab", 2), std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(row.descriptor.stringValue(), row.text) << row.name;
}

TEST(DescriptorTest, DescriptionsTakeTheMacsPrintedForm) {
  Descriptor list = Descriptor::listDescriptor();
  list.insertDescriptor(Descriptor::descriptorWithString("a\"b"), 0);
  list.insertDescriptor(Descriptor::descriptorWithInt32(42), 0);
  Descriptor record = Descriptor::recordDescriptor();
  record.setParamDescriptor(Descriptor::descriptorWithDouble(1.5), FourCharCode("pnam"));
  const std::uint8_t pid[] = {0x01, 0x02, 0x03, 0x04};
  const Descriptor target = Descriptor::initWithDescriptorType(typeKernelProcessID, pid, 4);
  Descriptor event = Descriptor::initWithEventClass(kASAppleScriptSuite, kASSubroutineEvent, target, -1, 0);
  event.setParamDescriptor(Descriptor::descriptorWithString("process"), keyASSubroutineName);
  event.setParamDescriptor(Descriptor::listDescriptor(), keyDirectObject);

  struct Row {
    Descriptor descriptor;
    const char* description;
  };
  const Row rows[] = {
      {Descriptor::descriptorWithString("HELLO"), "<NSAppleEventDescriptor: 'utxt'(\"HELLO\")>"},
      {Descriptor::descriptorWithInt32(42), "<NSAppleEventDescriptor: 42>"},
      {list, "<NSAppleEventDescriptor: [ 'utxt'(\"a\\\"b\"), 42 ]>"},
      {Descriptor::listDescriptor(), "<NSAppleEventDescriptor: [  ]>"},
      {record, "<NSAppleEventDescriptor: { 'pnam':1.5 }>"},
      {Descriptor::nullDescriptor(), "<NSAppleEventDescriptor: null()>"},
      {Descriptor::missingValueDescriptor(), "<NSAppleEventDescriptor: 'msng'>"},
      {Descriptor::descriptorWithBoolean(true), "<NSAppleEventDescriptor: 'bool'($01$)>"},
      {event,
       "<NSAppleEventDescriptor: 'ascr'\\'psbr'{ 'snam':'utxt'(\"process\"), '----':[  ], "
       "&'addr':'kpid'($01020304$) }>"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.descriptor.description(), row.description);
}

}  // namespace
}  // namespace vantrel
