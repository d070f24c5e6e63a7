// Large selections: inline up to the bus's limits, by descriptor past them,
// and the descriptors that must never reach a script.
#include <sstream>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "bus/pasteboard_wire.h"
#include "platform/sd_bus_handles.h"
#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

constexpr char kText[] = "NSStringPboardType";

// `size` bytes of UTF-8 text, not all of it ASCII.
std::string TextOfSize(size_t size) {
  const std::string line = "The quick brown fox, caf\xc3\xa9 cr\xc3\xa8me.\n";
  std::string text;
  text.reserve(size + line.size());
  while (text.size() + line.size() <= size) text += line;
  text.append(size - text.size(), '.');
  return text;
}

class LargeSelections : public ServicesTest {
 protected:
  void SetUp() override {
    Install(spec_);
    ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
  }
  ServiceSpec spec_;  // its script is cat
};

TEST_F(LargeSelections, TenMiBGoInlineAndComeBack) {
  const std::string text = TextOfSize(10 << 20);
  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_open_user(&raw), 0);
  const SdBus bus(raw);
  sd_bus_message* raw_call = nullptr;
  ASSERT_GE(sd_bus_message_new_method_call(bus.get(), &raw_call, BusNameForPortName(spec_.port_name).c_str(),
                                           kServiceObjectPath, kServiceInterface, kPerformMethod),
            0);
  const SdBusMessage call(raw_call);
  ASSERT_GE(sd_bus_message_append_basic(call.get(), 's', spec_.title.c_str()), 0);
  PasteboardContents selection;
  selection.emplace(kText, Payload(text));
  ASSERT_GE(AppendPasteboard(call.get(), PasteboardTransport::kInline, selection), 0);

  SdBusError error;
  sd_bus_message* raw_reply = nullptr;
  ASSERT_GE(sd_bus_call(bus.get(), call.get(), UINT64_MAX, error.get(), &raw_reply), 0) << error.message();
  const SdBusMessage reply(raw_reply);
  PasteboardContents answer;
  int failed = 1;
  const char* error_text = nullptr;
  ASSERT_GE(ReadPasteboard(reply.get(), PasteboardTransport::kInline, PasteboardLimits{}, &answer), 0);
  ASSERT_GE(sd_bus_message_read(reply.get(), "bs", &failed, &error_text), 0);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(answer[kText] == text) << answer[kText].size();
}

TEST_F(LargeSelections, SixtyFourMiBGoByDescriptor) {
  const std::string text = TextOfSize(64 << 20);
  const ProcessResult result = Vantrel({"perform", spec_.title}, text);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.out == text) << result.out.size();
}

TEST_F(LargeSelections, ALargeAnswerToASmallSelectionRunsTheScriptOnce) {
  const ServiceSpec big =
      NamedSpec("Big", "big", "#!/bin/sh\necho >> \"$HOME/big.ran\"\nhead -c 70000000 /dev/zero | tr '\\0' x\n");
  Install(big);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Big.service").exit_status, 0);

  const ProcessResult result = Vantrel({"perform", big.title}, "abc");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.out == std::string(70000000, 'x')) << result.out.size();
  EXPECT_EQ(ReadFile(bus_.environment().at("HOME") + "/big.ran"), "\n");
  const std::optional<pid_t> service = OwnerOf(big.port_name);
  ASSERT_TRUE(service);

  // Perform cannot carry it inline and says so, without sending it.
  const ProcessResult inline_only = BusctlPerform(big.port_name, big.title, {{kText, "abc"}});
  EXPECT_NE(inline_only.exit_status, 0);
  EXPECT_NE(inline_only.err.find("too large to send inline"), std::string::npos) << inline_only.err;
  // The refused reply was never sent, so the bus kept the service connected.
  EXPECT_EQ(OwnerOf(big.port_name), service);
}

TEST_F(LargeSelections, NoDescriptorOfTheServiceReachesTheScript) {
  const ServiceSpec lister = NamedSpec("Lister", "lister",
                                       "#!/bin/sh\n"
                                       "cat >/dev/null\n"
                                       "exec find /proc/self/fd -mindepth 1 -printf '%f %l\\n'\n");
  Install(lister);
  ASSERT_EQ(Register(bus_.ServiceFolder() + "/Lister.service").exit_status, 0);

  // Large enough to come by descriptor, so a received memfd is there too.
  const ProcessResult result = Vantrel({"perform", lister.title}, TextOfSize(100 << 10));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // What the script's process holds past 0, 1 and 2 (find's own folder aside).
  std::istringstream lines(result.out);
  int listed = 0;
  for (std::string line; std::getline(lines, line); ++listed) {
    const int fd = std::stoi(line);
    if (fd <= 2) continue;
    for (const char* leak : {"socket:", "memfd:", "pipe:"}) EXPECT_EQ(line.find(leak), std::string::npos) << line;
  }
  EXPECT_GE(listed, 3) << result.out;
}

}  // namespace
}  // namespace vantrel::test
