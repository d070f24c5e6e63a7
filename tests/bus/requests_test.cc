// Requests end to end: vantrel perform and busctl against real services that
// the bus starts on demand, each running a real script.
#include <unistd.h>

#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

// A shell script that leaves <its name>.ran in the home folder when it runs,
// then does `body`.
std::string RecordingScript(const std::string& body) {
  return "#!/bin/sh\necho >> \"$HOME/$(basename \"$0\").ran\"\n" + body;
}

// Answers with the hex bytes of its input.
const std::string kHexScript = RecordingScript("printf 'in:%s' \"$(od -An -tx1 -v | tr -d ' \\n')\"\n");

constexpr char kErrorText[] = "Error: couldn't diddle with text.";
constexpr char kText[] = "NSStringPboardType";

struct RequestCase {
  std::string label;
  ServiceSpec setup;
  std::map<std::string, std::string> pasteboard;  // what busctl sends
  // The reply busctl prints.
  std::map<std::string, std::string> reply;
  bool failed = false;
  bool script_runs = true;
  // What `vantrel perform` gives with the pasteboard's text on its standard
  // input (not run where the pasteboard holds no text: vantrel always sends
  // some). A service that returns text and gave none has failed.
  int vantrel_exit = 0;
  std::string vantrel_out;
};

ServiceSpec Spec(const std::string& label, Types send, Types returns, const std::string& script = kHexScript,
                 const std::string& script_name = "") {
  ServiceSpec setup = NamedSpec(label, label + ".port", script);
  setup.script_name = script_name.empty() ? label + ".sh" : script_name;
  setup.send_types = send;
  setup.return_types = returns;
  return setup;
}

class Requests : public ServicesTest {};

TEST_F(Requests, EdgeCasesThroughBusctlAndVantrel) {
  const std::string broken_applescript = "FasdUAS 1.101.10\x0e compiled, and damaged";
  const std::vector<RequestCase> cases = {
      {"abc", Spec("abc", Types::kString, Types::kString), {{kText, "abc"}}, {{kText, "in:616263"}}, false, true, 0,
       "in:616263"},
      {"eacute", Spec("eacute", Types::kString, Types::kString), {{kText, "\xc3\xa9"}}, {{kText, "in:c3a9"}}, false,
       true, 0, "in:c3a9"},
      // Never read: the script gets an empty input, not the pasteboard's text.
      {"nosend", Spec("nosend", Types::kAbsent, Types::kString), {{kText, "abc"}}, {{kText, "in:"}}, false, true, 0,
       "in:"},
      {"emptysend", Spec("emptysend", Types::kEmptyArray, Types::kString), {{kText, "abc"}}, {{kText, "in:616263"}},
       false, true, 0, "in:616263"},
      {"nostring", Spec("nostring", Types::kString, Types::kString), {{"public.html", "<b>abc</b>"}},
       {{"public.html", "<b>abc</b>"}}, true, false, 0, ""},
      {"emptyout", Spec("emptyout", Types::kString, Types::kString, RecordingScript("cat >/dev/null\n")), {{kText, "abc"}},
       {{kText, ""}}, false, true, 0, ""},
      // An AppleScript that does not load gives no output: the pasteboard
      // stays as it was and no error is set.
      {"nilout", Spec("nilout", Types::kString, Types::kString, broken_applescript, "broken.scpt"), {{kText, "abc"}},
       {{kText, "abc"}}, false, false, 1, ""},
      {"ff", Spec("ff", Types::kString, Types::kString, RecordingScript("printf '\\377'\n")), {{kText, "abc"}},
       {{kText, "abc"}}, true, true, 1, ""},
      {"noreturn", Spec("noreturn", Types::kString, Types::kAbsent), {{kText, "abc"}}, {{kText, "abc"}}, false, true,
       0, ""},
      // The user data names the script exactly as declared.
      {"userdata", Spec("userdata", Types::kString, Types::kString, kHexScript, " My Script (v2).SH "),
       {{kText, "abc"}}, {{kText, "in:616263"}}, false, true, 0, "in:616263"},
  };
  for (const RequestCase& c : cases) Install(c.setup);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/abc.service").exit_status, 0);

  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ProcessResult busctl = BusctlPerform(c.setup.port_name, c.setup.title, c.pasteboard);
    EXPECT_EQ(busctl.exit_status, 0) << busctl.err;
    EXPECT_EQ(busctl.out, BusctlReply(c.reply, c.failed, c.failed ? kErrorText : ""));
    const std::string ran = bus_.environment().at("HOME") + "/" + c.setup.script_name + ".ran";
    EXPECT_EQ(access(ran.c_str(), F_OK) == 0, c.script_runs);

    const auto text = c.pasteboard.find(kText);
    if (text == c.pasteboard.end()) continue;
    const ProcessResult vantrel = Vantrel({"perform", c.setup.title}, text->second);
    EXPECT_EQ(vantrel.exit_status, c.vantrel_exit) << vantrel.err;
    EXPECT_EQ(vantrel.out, c.vantrel_out);
    if (c.failed) {
      EXPECT_NE(vantrel.err.find(kErrorText), std::string::npos) << vantrel.err;
    }
  }
}

}  // namespace
}  // namespace vantrel::test
