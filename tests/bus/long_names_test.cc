// Port names whose bus names fill the bus's 255 characters, and a bundle the
// bus cannot be taught to start, which must not hold up the others.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "bus/dbus_activation.h"
#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

constexpr char kText[] = "NSStringPboardType";

class LongNames : public ServicesTest {};

TEST_F(LongNames, LongestPortNamesAreStartedByTheBus) {
  // 250 letters are hashed to a 237-character bus name; 235 letters make a
  // bus name of exactly 255, whose "<name>.service" would be 263 bytes.
  for (const std::size_t length : {250u, 235u}) {
    const std::string port_name(length, 'p');
    ServiceSpec setup = NamedSpec("Long" + std::to_string(length), port_name, "#!/bin/sh\ntr a-z A-Z\n");
    Install(setup);
  }
  const ProcessResult registered = Register(bus_.ServiceFolder() + "/Long250.service");
  ASSERT_EQ(registered.exit_status, 0);
  EXPECT_EQ(registered.err.find("Skipped"), std::string::npos) << registered.err;

  for (const std::size_t length : {250u, 235u}) {
    SCOPED_TRACE(length);
    const std::string port_name(length, 'p');
    const ProcessResult reply = BusctlPerform(port_name, "Long" + std::to_string(length), {{kText, "abc"}});
    EXPECT_EQ(reply.exit_status, 0) << reply.err;
    EXPECT_EQ(reply.out, BusctlReply({{kText, "ABC"}}, false, ""));
  }
  // Two activation files and no temporary file left over.
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(bus_.ActivationFolder())) {
    ++files;
    EXPECT_LE(entry.path().filename().string().size(), 255u);
  }
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(ActivationFileName(BusNameForPortName(std::string(235, 'p'))).size(), 255u);
}

TEST_F(LongNames, ABundleThatCannotBeRegisteredHoldsUpNoOther) {
  Install(NamedSpec("Broken", "broken"));
  // Something that is not a file holds the broken one's activation file name.
  const std::string blocked = bus_.ActivationFolder() + "/" + ActivationFileName(BusNameForPortName("broken"));
  WriteFile(blocked + "/inside", "", 0644);

  const std::string script = dir_ / "scripts/shout.sh";
  WriteFile(script, "#!/bin/sh\ntr a-z A-Z\n", 0755);
  const ProcessResult created = Vantrel({"create", script, "--title", "Shout"});
  EXPECT_EQ(created.exit_status, 0) << created.err;
  const ProcessResult performed = Vantrel({"perform", "Shout"}, "still served");
  EXPECT_EQ(performed.exit_status, 0) << performed.err;
  EXPECT_EQ(performed.out, "STILL SERVED");

  // Its own registration says which one it skipped, and why, and fails.
  const ProcessResult registered = Register(bus_.ServiceFolder() + "/Broken.service");
  EXPECT_EQ(registered.exit_status, 1);
  EXPECT_NE(registered.err.find("Skipped " + BusNameForPortName("broken")), std::string::npos) << registered.err;
}

}  // namespace
}  // namespace vantrel::test
