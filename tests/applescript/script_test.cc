// The script object: loading script files, running events, what comes back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "applescript/script_support.h"
#include "applescript/apple_script.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// Takes script objects from source text to reply. The loading tests write files or pass source
// directly and compare the error dictionary with the expected number, message and range. The later
// tests run handlers and events and compare the descriptor or error that comes back. RunProcess
// and RunBody compile their source on every call, so a test that needs state to last keeps one
// script object and sends it several events through CallHandler. Utf16 builds the encoded files
// for the first loading test.
std::string Utf16(const std::u16string& text, bool big_endian) {
  // The byte order mark comes first because the two UTF-16 files differ in nothing but byte order,
  // and the mark states which one applies.
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    // The braces matter: they build a string of exactly these two bytes, where parentheses would
    // mean a count and a fill character. Zero bytes survive too. For é (U+00E9) this appends 00 E9
    // in big-endian order and E9 00 in little-endian order.
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(ScriptLoadingTest, SourceTextLoadsAndNothingElseDoes) {
  const std::string source = "on process(x)\nreturn \"é✓\" & x\nend process\n";
  const std::u16string source16 = u"on process(x)\nreturn \"é✓\" & x\nend process\n";
  struct File {
    const char* name;
    std::string bytes;
    long error_number;  // 0: loads
  };
  // Input that is not readable source text gives -1752, while text that decodes but does not parse
  // gives -2741. The compiled case passes its length, 24, because its bytes include zeros: built
  // from the literal alone, the string would stop after 17 bytes. In the Latin-1 case the byte E9
  // is followed by a quotation mark, which is not valid UTF-8.
  const File files[] = {
      {"utf8.applescript", source, 0},
      {"utf8_bom.applescript", "\xEF\xBB\xBF" + source, 0},
      {"utf16be.applescript", Utf16(source16, true), 0},
      {"utf16le.applescript", Utf16(source16, false), 0},
      {"crlf.applescript", "on process(x)\r\nreturn \"é✓\" & x\r\nend process\r\n", 0},
      {"compiled.scpt", std::string("FasdUAS 1.101.10\x0E\0\0\0\x04\x0F\xFF\xFF", 24), -1752},
      {"latin1.applescript", "on process(x)\nreturn \"\xE9\"\nend process\n", -1752},
      {"broken.applescript", "on process(x)\nreturn x +\nend process\n", -2741},
  };
  TempDir dir;
  for (const File& file : files) {
    WriteFile(dir / file.name, file.bytes);
    // Declared inside the loop so that an error left by one file cannot be taken for the next
    // file's; a successful load must leave it empty.
    std::optional<plist::Dictionary> error;
    std::unique_ptr<AppleScript> script =
        AppleScript::initWithContentsOfURL(FileURL::fileURLWithPath(dir / file.name), &error);
    if (file.error_number != 0) {
      EXPECT_FALSE(script) << file.name;
      ASSERT_TRUE(error) << file.name;
      EXPECT_EQ(error->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{file.error_number})) << file.name;
      continue;
    }
    ASSERT_TRUE(script) << file.name;
    EXPECT_FALSE(error) << file.name;
    AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
    arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString("!"), 1);
    // Comparing the reply, not just the load, shows that é and ✓ were decoded correctly from each
    // encoding and that CRLF line ends were accepted.
    EXPECT_EQ(test::CallHandler(*script, "process", arguments, &error)->stringValue(), "é✓!") << file.name;
  }

  std::optional<plist::Dictionary> error;
  EXPECT_FALSE(AppleScript::initWithContentsOfURL(FileURL::fileURLWithPath(dir / "absent.applescript"), &error));
  EXPECT_EQ(error->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{-43}));
  // A caller may pass no place for the error; the failed load then shows only in the empty result.
  EXPECT_FALSE(AppleScript::initWithContentsOfURL(FileURL::fileURLWithPath(dir / "absent.applescript"), nullptr));
}

TEST(ScriptLoadingTest, SyntaxErrorsCarryAppleScriptsNumberMessageAndRange) {
  std::optional<plist::Dictionary> error;
  // The comment holds a character outside the BMP: two UTF-16 units in the range's count.
  EXPECT_FALSE(AppleScript::initWithSource("-- 😀\nset x to (1 + 2\n", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error->at("NSAppleScriptErrorMessage").string(), "Expected “)” but found end of line.");
  EXPECT_EQ(error->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{-2741}));
  // The range is zero-based. The comment line takes 6 units (three characters, two for the emoji,
  // one line feed) and "set x to (1 + 2" takes 15, so the line feed where “)” was expected stands
  // at 21. Counting code points would give 20.
  EXPECT_EQ(*error->at("NSAppleScriptErrorRange").string(), "NSRange: {21, 1}");
  EXPECT_EQ(plist::Description(*error),
            "{ NSAppleScriptErrorBriefMessage = \"Expected “)” but found end of line.\"; "
            "NSAppleScriptErrorMessage = \"Expected “)” but found end of line.\"; NSAppleScriptErrorNumber = -2741; "
            "NSAppleScriptErrorRange = \"NSRange: {21, 1}\"; }");
}

// Sources that do not compile, and the number AppleScript gives each.
TEST(ScriptLoadingTest, WhatDoesNotCompileIsRefused) {
  struct Broken {
    const char* source;
    long error_number;
  };
  // Text that breaks the grammar gives -2741. Text that can be read but breaks a rule of the
  // language gives -2740: leaving a loop outside one, assigning to a literal, defining a handler
  // twice (names ignore case, so a and A clash), or adding statements beside an explicit run
  // handler. The last source fails with the division error, -2701, because a property's value is
  // computed at load.
  const Broken sources[] = {
      {"on process(x)\nreturn x\n", -2741},             // no end
      {"on process(x)\nreturn x\nend other\n", -2741},  // end of another name
      {"set to 3\n", -2741},
      {"\"unterminated\n", -2741},
      {"(* open (* nested *)\n", -2741},
      {"set x to |no end\n", -2741},
      {"set x to 3 @ 4\n", -2741},
      {"exit repeat\n", -2740},
      {"set 3 to x\n", -2740},
      {"on a()\nend a\non A()\nend A\n", -2740},
      {"on run\nend run\nset x to 1\n", -2740},
      {"if true then\nreturn 1\nelse\nreturn 2\nelse\nreturn 3\nend if\n", -2741},
      {"repeat with i to 3\nend repeat\n", -2741},
      {"set x to {1, 2\n", -2741},
      {"set x to {a:1, 2}\n", -2741},
      {"set x to 1 as widget\n", -2741},
      {"set x to every\n", -2741},
      {"set x to text of \"abc\"\n", -2741},
      {"property p : 1 / 0\n", -2701},
  };
  for (const Broken& broken : sources) {
    const ProcessOutcome outcome = RunProcess(broken.source, "");
    // ErrorNumber is 0 when there was no error, so a source that is wrongly accepted and runs also
    // fails this check.
    EXPECT_EQ(outcome.ErrorNumber(), broken.error_number) << broken.source << outcome.ErrorMessage();
  }
}

TEST(ScriptTest, RepliesComeBackAsTypedDescriptors) {
  struct Reply {
    const char* expression;
    const char* description;
  };
  // The description is compared because it shows the type, which plain text would lose: 42 is a
  // number, while text appears under 'utxt'. A record's fields come back under 'usrf' as one flat
  // list that alternates names and values.
  const Reply replies[] = {
      {"\"HELLO\"", "<NSAppleEventDescriptor: 'utxt'(\"HELLO\")>"},
      {"42", "<NSAppleEventDescriptor: 42>"},
      {"2.5", "<NSAppleEventDescriptor: 2.5>"},
      {"1 = 1", "<NSAppleEventDescriptor: 'bool'($01$)>"},
      {"missing value", "<NSAppleEventDescriptor: 'msng'>"},
      {"{1, \"a\", {}}", "<NSAppleEventDescriptor: [ 1, 'utxt'(\"a\"), [  ] ]>"},
      {"{name:\"x\", n:1}",
       "<NSAppleEventDescriptor: { 'usrf':[ 'utxt'(\"name\"), 'utxt'(\"x\"), 'utxt'(\"n\"), 1 ] }>"},
  };
  for (const Reply& reply : replies) {
    const ProcessOutcome outcome = RunBody(std::string("return ") + reply.expression);
    ASSERT_TRUE(outcome.reply) << reply.expression << outcome.ErrorMessage();
    EXPECT_EQ(outcome.reply->description(), reply.description);
  }
  // A handler that gives nothing answers the null descriptor, which has no text.
  const ProcessOutcome nothing = RunBody("return");
  // A handler that returns nothing still succeeds: the reply is present and has the null type,
  // unlike a failed call, which leaves no reply.
  ASSERT_TRUE(nothing.reply);
  EXPECT_EQ(nothing.reply->descriptorType(), typeNull);
  EXPECT_FALSE(nothing.text());
}

TEST(ScriptTest, ArgumentsOfEveryTypeArriveAsValues) {
  const auto script = AppleScript::initWithSource(
      "on process(t, n, r, b, l, rec, m)\n"
      "return {t & \"!\", n + 1, r * 2, not b, (count of l), (name of rec), m}\nend process\n",
      nullptr);
  ASSERT_TRUE(script);
  AppleEventDescriptor list = AppleEventDescriptor::listDescriptor();
  list.insertDescriptor(AppleEventDescriptor::descriptorWithInt32(1), 0);
  AppleEventDescriptor record = AppleEventDescriptor::recordDescriptor();
  // A record with user-named fields travels as a flat list of name, value, name, value under one
  // keyword. These two items make {name:"Ann"}, the same layout the replies use.
  AppleEventDescriptor fields = AppleEventDescriptor::listDescriptor();
  fields.insertDescriptor(AppleEventDescriptor::descriptorWithString("name"), 0);
  fields.insertDescriptor(AppleEventDescriptor::descriptorWithString("Ann"), 0);
  record.setParamDescriptor(fields, keyASUserRecordFields);
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  // The order must match the handler's parameters t, n, r, b, l, rec, m, since arguments are bound
  // by position. Inserting at index 0 appends, so the list keeps this order.
  for (const AppleEventDescriptor& argument :
       {AppleEventDescriptor::descriptorWithString("t"), AppleEventDescriptor::descriptorWithInt32(41),
        AppleEventDescriptor::descriptorWithDouble(1.25), AppleEventDescriptor::descriptorWithBoolean(false), list,
        record, AppleEventDescriptor::missingValueDescriptor()}) {
    arguments.insertDescriptor(argument, 0);
  }
  std::optional<plist::Dictionary> error;
  const auto reply = test::CallHandler(*script, "process", arguments, &error);
  ASSERT_TRUE(reply);
  // Each item shows that its argument arrived with a usable type: 41 + 1 is 42, 1.25 * 2 is 2.5,
  // not false is true, the list has 1 item, and missing value passes through unchanged.
  EXPECT_EQ(reply->description(),
            "<NSAppleEventDescriptor: [ 'utxt'(\"t!\"), 42, 2.5, 'bool'($01$), 1, 'utxt'(\"Ann\"), 'msng' ]>");
}

TEST(ScriptTest, StateLastsAsLongAsTheScriptObject) {
  // The delimiter is set on the first call only. The hyphen in the second reply therefore shows
  // that the text item delimiters last as well as the property.
  const std::string source =
      "property calls : 0\n"
      "on process(x)\n"
      "set calls to calls + 1\n"
      "if calls = 1 then set AppleScript's text item delimiters to \"-\"\n"
      "return ({calls, x} as text)\nend process\n";
  const auto script = AppleScript::initWithSource(source, nullptr);
  ASSERT_TRUE(script);
  std::optional<plist::Dictionary> error;
  const AppleEventDescriptor arguments = [] {
    AppleEventDescriptor list = AppleEventDescriptor::listDescriptor();
    list.insertDescriptor(AppleEventDescriptor::descriptorWithString("x"), 1);
    return list;
  }();
  EXPECT_EQ(test::CallHandler(*script, "process", arguments, &error)->stringValue(), "1-x");
  EXPECT_EQ(test::CallHandler(*script, "process", arguments, &error)->stringValue(), "2-x");
  // A new load starts afresh.
  EXPECT_EQ(RunProcess(source, "x").text(), "1-x");
}

TEST(ScriptTest, RunHandlerAndOtherEvents) {
  std::optional<plist::Dictionary> error;
  const auto script = AppleScript::initWithSource("set x to 6\nx * 7\n", nullptr);
  ASSERT_TRUE(script);
  // With no run handler, the top-level statements are the run handler, and the value of the last
  // one is the reply: 6 * 7 gives 42.
  EXPECT_EQ(script->executeAndReturnError(&error)->stringValue(), "42");

  const auto explicit_run = AppleScript::initWithSource("on run\nreturn \"ran\"\nend run\n", nullptr);
  ASSERT_TRUE(explicit_run);
  EXPECT_EQ(explicit_run->executeAndReturnError(&error)->stringValue(), "ran");

  const AppleEventDescriptor quit = AppleEventDescriptor::initWithEventClass(
      kCoreEventClass, FourCharCode("quit"), AppleEventDescriptor::nullDescriptor(), -1, 0);
  // The script has no handler for this event, so the call gives no reply and reports -1708.
  EXPECT_FALSE(script->executeAppleEvent(quit, &error));
  EXPECT_EQ(error->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{-1708}));
}

TEST(ScriptTest, DeepRecursionWorksAndRunawayRecursionOverflowsCleanly) {
  // The test for "forever" comes first because that text could not be coerced to an integer. depth
  // adds 1 per level, so 1000 nested calls answer 1000; forever has no end condition and must run
  // into the stack limit.
  const std::string source =
      "on depth(n)\nif n = 0 then return 0\nreturn 1 + depth(n - 1)\nend depth\n"
      "on forever(n)\nreturn forever(n + 1)\nend forever\n"
      "on process(x)\nif x = \"forever\" then return forever(0)\nreturn depth(x as integer)\nend process\n";
  EXPECT_EQ(RunProcess(source, "1000").text(), "1000");
  const ProcessOutcome runaway = RunProcess(source, "forever");
  EXPECT_EQ(runaway.ErrorNumber(), -2706);
  EXPECT_EQ(runaway.ErrorMessage(), "Stack overflow.");
}

// A descriptor the service holds without close-on-exec (as a library might
// leave one) does not reach the command.
TEST(ScriptTest, ShellCommandsSeeOnlyTheStandardDescriptors) {
  const int leaked = open("/dev/null", O_RDONLY);
  // A number below 3 would take the place of a standard descriptor and could not be told apart in
  // the listing.
  ASSERT_GE(leaked, 3);
  // With ": " after it, bash forks for ls instead of becoming it: $$ is the shell.
  const ProcessOutcome outcome = RunBody("return do shell script \"ls /proc/$$/fd; :\"");
  close(leaked);
  // The listing names the shell's process, not that of ls, so the descriptor ls opens to read the
  // directory is not in it. Line feeds in the output come back as returns, and the final one is
  // dropped.
  EXPECT_EQ(outcome.text(), "0\r1\r2");
}

}  // namespace
}  // namespace vantrel::test
