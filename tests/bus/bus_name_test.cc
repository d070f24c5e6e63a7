// Port names to bus names, and the pasteboard's limits on the bus.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "platform/memfd.h"
#include "bus/pasteboard_wire.h"

namespace vantrel {
namespace {

TEST(BusName, EscapesThePortNameAsOneElement) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Make Uppercase", "Make_20Uppercase"},
      {"9lives", "_39lives"},
      {"lives9", "lives9"},
      {"a_b", "a_5fb"},
      {"", "_"},
      {"script.sh", "script_2esh"},
      {"\xc3\xa9", "_c3_a9"},
      {std::string(235, 'x'), std::string(235, 'x')},  // 255 characters in all: kept whole
  };
  for (const auto& [port, element] : cases) {
    EXPECT_EQ(BusNameForPortName(port), "org.vantrel.Service." + element) << port;
  }
}

TEST(BusName, LongNamesKeepTheirStartAndEndInTheirHash) {
  std::string start;
  for (int i = 0; i < 14; ++i) start += "Long_20name_20";
  start += "Long";
  std::string port;
  for (int i = 0; i < 40; ++i) port += "Long name ";
  EXPECT_EQ(BusNameForPortName(port), "org.vantrel.Service." + start + "_00489e4db76fd5d5");
  // Names that share their first 200 escaped characters still differ.
  EXPECT_NE(BusNameForPortName(port + "a"), BusNameForPortName(port + "b"));
  EXPECT_EQ(BusNameForPortName(std::string(236, 'x')).size(), 20u + 200 + 17);
}

TEST(BusName, EveryResultIsAValidBusName) {
  std::vector<std::string> ports;
  for (int c = 0; c < 256; ++c) {
    ports.push_back(std::string(1, static_cast<char>(c)));
    ports.push_back(std::string(300, static_cast<char>(c)));
  }
  ports.push_back(std::string(80, '\xff') + "x");
  for (const std::string& port : ports) {
    const std::string name = BusNameForPortName(port);
    EXPECT_TRUE(sd_bus_service_name_is_valid(name.c_str()) > 0) << name;
    EXPECT_LE(name.size(), 255u);
  }
}

TEST(PasteboardWire, InlineRepliesStopAtTheBusLimits) {
  constexpr size_t kArray = size_t{1} << 26;
  // One text entry: 8 bytes before the entries, then the key string (4 +
  // 18 + 1, padded to 24) and the byte array's length word: 28 bytes.
  const std::string type = "NSStringPboardType";
  PasteboardContents contents;
  contents[type] = Payload(std::string(kArray - 28, 'a'));
  EXPECT_TRUE(ReplyFitsInline(contents, ""));
  contents[type] = Payload(std::string(kArray - 27, 'a'));
  EXPECT_FALSE(ReplyFitsInline(contents, ""));
  // Each part within its limit, the whole message past 2^27.
  contents[type] = Payload(std::string(kArray - 28, 'a'));
  EXPECT_FALSE(ReplyFitsInline(contents, std::string(kArray, 'e')));
  // Two values, each far from the limit, together past it.
  contents[type] = Payload(std::string(kArray / 2, 'a'));
  contents["other"] = Payload(std::string(kArray / 2, 'b'));
  EXPECT_FALSE(ReplyFitsInline(contents, ""));
  EXPECT_TRUE(ReplyFitsInline({}, ""));
}

TEST(PasteboardWire, MemfdsAreSealedAndReadFromTheirStart) {
  const Result<UniqueFd> memfd = MakeSealedMemfd("selected text");
  ASSERT_TRUE(memfd);
  EXPECT_EQ(fcntl(memfd->get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_LT(write(memfd->get(), "x", 1), 0);  // sealed against writes
  // Read from the start, though its offset is at the end.
  EXPECT_EQ(ReadFileFromStart(memfd->get(), 1024).value_or("(unreadable)"), "selected text");

  char path[] = "/tmp/vantrel-memfd-XXXXXX";
  const UniqueFd file(mkstemp(path));
  unlink(path);
  ASSERT_EQ(write(file.get(), "any file", 8), 8);
  EXPECT_EQ(ReadFileFromStart(file.get(), 1024).value_or("(unreadable)"), "any file");

  const Result<Pipe> pipe = MakePipe();
  ASSERT_TRUE(pipe);
  const Result<std::string> from_pipe = ReadFileFromStart(pipe->read_end.get(), 1024);
  ASSERT_FALSE(from_pipe);
  EXPECT_EQ(from_pipe.error().call, "pread");
  EXPECT_EQ(from_pipe.error().error, ESPIPE);
}

}  // namespace
}  // namespace vantrel
