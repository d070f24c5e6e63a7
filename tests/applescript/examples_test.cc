// The sample text-service scripts in examples/, loaded from their files and
// called as the service calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "applescript/apple_script.h"
#include "applescript/script_support.h"

namespace vantrel {
namespace {

std::optional<std::string> RunExample(const std::string& name, const std::string& input) {
  std::optional<plist::Dictionary> error;
  const FileURL url = FileURL::fileURLWithPath(std::string(VANTREL_SOURCE_DIR) + "/examples/" + name);
  std::unique_ptr<AppleScript> script = AppleScript::initWithContentsOfURL(url, &error);
  EXPECT_TRUE(script) << name << " does not load";
  if (!script) return std::nullopt;
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(input), 1);
  const std::optional<AppleEventDescriptor> reply = test::CallHandler(*script, "process", arguments, &error);
  EXPECT_FALSE(error) << name;
  return reply ? reply->stringValue() : std::nullopt;
}

struct Example {
  const char* file;
  std::string input;
  std::string output;
};

TEST(ExamplesTest, EachExampleServesItsText) {
  const Example examples[] = {
      {"uppercase.applescript", "it's élan vital\n", "IT'S ÉLAN VITAL\n"},
      {"uppercase.applescript", "", ""},
      {"sort_lines.applescript", "pear\nApple\nbanana\n", "Apple\nbanana\npear\n"},
      {"sort_lines.applescript", "b\r\na", "a\nb"},
      {"sort_lines.applescript", "", ""},
      {"wrap_in_quotes.applescript", "hi", "“hi”"},
      {"count_words.applescript", "Don't stop\nbelieving, 2 times", "5 words on 2 lines"},
      {"count_words.applescript", "one", "1 word on 1 line"},
      {"title_case.applescript", "the quick  brown fox\nis_here ünd a-b x\n",
       "The Quick  Brown Fox\nIs_here ünd A-b X\n"},
      {"replace_text.applescript", "“Say ‘hi’,” she said „now”", "\"Say 'hi',\" she said \"now\""},
  };
  for (const Example& example : examples) {
    EXPECT_EQ(RunExample(example.file, example.input), example.output) << example.file << ": " << example.input;
  }
}

// A mebibyte of lines of words: every linear example handles it whole.
TEST(ExamplesTest, ExamplesTakeAMebibyteOfText) {
  std::string input;
  std::vector<std::string> lines;
  for (int i = 0; input.size() < (1 << 20); ++i) {
    const std::string line = "line " + std::to_string((i * 7919) % 100003) + " of ‘the’ text";
    lines.push_back(line);
    input += line + "\n";
  }

  EXPECT_EQ(RunExample("wrap_in_quotes.applescript", input), "“" + input + "”");
  EXPECT_EQ(RunExample("count_words.applescript", input),
            std::to_string(lines.size() * 5) + " words on " + std::to_string(lines.size()) + " lines");

  std::string straight;
  for (const std::string& line : lines) straight += "line " + line.substr(5, line.find(" of") - 5) + " of 'the' text\n";
  EXPECT_EQ(RunExample("replace_text.applescript", input), straight);

  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());  // the lines differ in digits only, so case plays no part
  std::string expected_sorted;
  for (const std::string& line : sorted) expected_sorted += line + "\n";
  EXPECT_EQ(RunExample("sort_lines.applescript", input), expected_sorted);

  std::string titled = input;
  for (std::size_t i = 0; i < titled.size(); ++i) {
    const bool starts_word = i == 0 || titled[i - 1] == ' ' || titled[i - 1] == '\n';
    if (starts_word && titled[i] >= 'a' && titled[i] <= 'z') titled[i] = static_cast<char>(titled[i] - 'a' + 'A');
  }
  EXPECT_EQ(RunExample("title_case.applescript", input), titled);
}

}  // namespace
}  // namespace vantrel
