// One Services request through the handler, the runner and a real script.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/log.h"
#include "service/service_fixture.h"

namespace vantrel {
namespace {

using RequestHandler = test::ServiceFixture;

constexpr char kErrorText[] = "Error: couldn't diddle with text.";

// Writes what the script received, and the script name it was started as.
constexpr char kReport[] = "#!/bin/sh\nprintf '%s|' \"${0##*/}\"\nod -An -tx1 | tr -d ' \\n'\n";

struct Request {
  Pasteboard pasteboard;
  std::optional<std::string> error;
  std::vector<std::string> log;
};

Request Send(test::ServiceParts& provider, Pasteboard pasteboard, const std::string& user_data) {
  Request request{std::move(pasteboard), std::nullopt, {}};
  testing::internal::CaptureStderr();
  RequestContext context = test::ServiceFixture::Unlimited();
  provider.doServiceWork(request.pasteboard, user_data, &request.error, context);
  request.log = test::LogMessages(testing::internal::GetCapturedStderr());
  return request;
}

using Texts = std::map<std::string, std::string>;

Pasteboard Of(const Texts& texts) {
  std::map<std::string, Payload> contents;
  for (const auto& [type, bytes] : texts) contents.emplace(type, Payload(bytes));
  return Pasteboard(std::move(contents));
}

Pasteboard Text(const std::string& text) { return Of({{kNSStringPboardType, text}}); }

Texts TextsOf(const Pasteboard& pasteboard) {
  Texts texts;
  for (const auto& [type, value] : pasteboard.contents()) texts.emplace(type, value.Bytes().value_or("(unreadable)"));
  return texts;
}

TEST_F(RequestHandler, SelectionReachesTheScriptAsUtf8AndTheAnswerReplacesIt) {
  auto& provider = Provider({.title = "Report"});
  Script("report.sh", kReport);
  Script(" Odd Name.sh", kReport);
  const struct {
    std::string user_data;
    std::string selection;
    std::string answer;
  } cases[] = {
      {"report.sh", "abc", "report.sh|616263"},
      {"report.sh", "\xC3\xA9", "report.sh|c3a9"},
      {"report.sh", "", "report.sh|"},
      {" Odd Name.sh", "x", " Odd Name.sh|78"},  // user data used unchanged
  };
  for (const auto& c : cases) {
    const Request request = Send(provider, Text(c.selection), c.user_data);
    EXPECT_EQ(request.error, std::nullopt);
    EXPECT_EQ(TextsOf(request.pasteboard), (Texts{{kNSStringPboardType, c.answer}}));
    EXPECT_EQ(request.log, std::vector<std::string>{"Service Report expects input? yep output? yep"});
  }
}

TEST_F(RequestHandler, FlagsComeFromKeyPresenceOnly) {
  Script("report.sh", kReport);

  // No NSSendTypes: the pasteboard is never read; the script still gets bytes.
  auto& no_input = Provider({.title = "T", .send_types = false});
  Request request = Send(no_input, Text("ignored"), "report.sh");
  EXPECT_EQ(request.pasteboard.stringForType(kNSStringPboardType), "report.sh|");
  EXPECT_EQ(request.log.front(), "Service T expects input? nope output? yep");

  // No NSReturnTypes: the pasteboard is never written.
  auto& no_output = Provider({.title = "T", .return_types = false});
  request = Send(no_output, Text("abc"), "report.sh");
  EXPECT_EQ(request.pasteboard.stringForType(kNSStringPboardType), "abc");
  EXPECT_EQ(request.error, std::nullopt);
  EXPECT_EQ(request.log.front(), "Service T expects input? yep output? nope");
}

TEST_F(RequestHandler, EmptySendTypesStillTakesInput) {
  Script("report.sh", kReport);
  std::string xml = test::InfoPlistXml({.title = "T", .send_types = false});
  xml.insert(xml.find("    </dict>\n  </array>"), "      <key>NSSendTypes</key><array/>\n");
  auto& provider = ProviderFromXml(xml);
  const Request request = Send(provider, Text("abc"), "report.sh");
  EXPECT_EQ(request.pasteboard.stringForType(kNSStringPboardType), "report.sh|616263");
  EXPECT_EQ(request.log.front(), "Service T expects input? yep output? yep");
}

TEST_F(RequestHandler, FailuresSetTheErrorTextAndLeaveThePasteboard) {
  auto& provider = Provider({.title = "T"});
  Script("ran.sh", "#!/bin/sh\ntouch \"$0.ran\"\nprintf 'fresh'\n");
  Script("ff.sh", "#!/bin/sh\nprintf '\\377'\n");
  Script("nothing.scpt", "on process(t)\n  return {1, 2}\nend process\n");
  const std::string marker = bundle_ + "/Contents/Resources/ran.sh.ran";
  const Texts html{{"public.html", "<b>x</b>"}};
  const struct {
    const char* name;
    Texts pasteboard;
    std::string script;
    bool error_expected;
    bool script_runs;
  } cases[] = {
      {"no string type offered", html, "ran.sh", true, false},
      {"string type not readable", {{kNSStringPboardType, "\xFF"}}, "ran.sh", true, false},
      {"answer not UTF-8", {{kNSStringPboardType, "abc"}}, "ff.sh", true, true},
      {"no answer at all", {{kNSStringPboardType, "abc"}}, "nothing.scpt", false, true},
  };
  for (const auto& c : cases) {
    std::remove(marker.c_str());
    const Request request = Send(provider, Of(c.pasteboard), c.script);
    EXPECT_EQ(request.error, c.error_expected ? std::optional<std::string>(kErrorText) : std::nullopt) << c.name;
    EXPECT_EQ(TextsOf(request.pasteboard), c.pasteboard) << c.name;
    if (c.script == "ran.sh") {
      EXPECT_EQ(access(marker.c_str(), F_OK) == 0, c.script_runs) << c.name;
    }
  }
}

// A large selection comes as a file: the script reads that file from its
// start whatever the descriptor's offset, the answer comes back in a sealed
// memfd, and an AppleScript gets the same text in memory.
TEST_F(RequestHandler, ASelectionInAFileReachesTheScriptWholeAndTheAnswerIsAFileToo) {
  auto& provider = Provider({.title = "Report"});
  Script("report.sh", kReport);
  Script("upper.applescript", "on process(t)\n  return t & \"!\"\nend process\n");
  const std::string path = bundle_ + "/selection";
  test::WriteFile(path, "abc\xC3\xA9");
  for (const auto& [script, answer] : {std::pair<std::string, std::string>{"report.sh", "report.sh|616263c3a9"},
                                       {"upper.applescript", "abc\xC3\xA9!"}}) {
    UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(lseek(file.get(), 2, SEEK_SET), 2);
    std::map<std::string, Payload> contents;
    contents.emplace(kNSStringPboardType, Payload::InFile(std::move(file), 5));
    const Request request = Send(provider, Pasteboard(std::move(contents)), script);
    EXPECT_EQ(request.error, std::nullopt) << script;
    EXPECT_EQ(TextsOf(request.pasteboard), (Texts{{kNSStringPboardType, answer}})) << script;
    if (script == "report.sh") {
      const int answer_fd = request.pasteboard.contents().at(kNSStringPboardType).fd();
      ASSERT_GE(answer_fd, 0);
      EXPECT_LT(write(answer_fd, "x", 1), 0);  // sealed
    }
  }
}

TEST_F(RequestHandler, ErrorTextIsLookedUp) {
  test::WriteFile(bundle_ + "/Contents/Resources/en.lproj/Localizable.strings",
                  "\"Error: couldn't diddle with text.\" = \"Could not change the text.\";\n");
  auto& provider = Provider();
  const Request request = Send(provider, Pasteboard(), "ran.sh");
  EXPECT_EQ(request.error, "Could not change the text.");
}

// The sample scripts, installed as a bundle's script, serve real requests.
TEST_F(RequestHandler, SampleScriptsServeRequests) {
  const struct {
    const char* file;
    std::string selection;
    std::string answer;
  } cases[] = {
      {"uppercase.applescript", "caf\xC3\xA9 au lait", "CAF\xC3\x89 AU LAIT"},
      {"sort_lines.applescript", "pear\napple\nfig", "apple\nfig\npear"},
      {"wrap_in_quotes.applescript", "hi", "\xE2\x80\x9Chi\xE2\x80\x9D"},
  };
  auto& provider = Provider();
  for (const auto& c : cases) {
    Script(c.file, test::ReadFile(std::string(VANTREL_SOURCE_DIR) + "/examples/" + c.file));
    const Request request = Send(provider, Text(c.selection), c.file);
    EXPECT_EQ(request.error, std::nullopt) << c.file;
    EXPECT_EQ(request.pasteboard.stringForType(kNSStringPboardType), c.answer) << c.file;
  }
}

}  // namespace
}  // namespace vantrel
