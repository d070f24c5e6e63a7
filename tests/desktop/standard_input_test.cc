// vantrel perform reads standard input as any filter does: from where the
// descriptor stands to its end, leaving it there.
#include <gtest/gtest.h>

#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

class StandardInput : public ServicesTest {
 protected:
  void SetUp() override {
    ServiceSpec setup = NamedSpec("Upper", "upper", "#!/bin/sh\ntr a-z A-Z\n");
    ASSERT_EQ(Register(Install(setup)).exit_status, 0);
    WriteFile(dir_ / "lines", "first line\nthe rest\n");
  }
  ProcessResult Shell(const std::string& script) {
    return RunProcess({"/bin/sh", "-c", script, "sh", std::string(VANTREL_BIN_DIR) + "/vantrel", dir_ / "lines"},
                      Options());
  }
};

TEST_F(StandardInput, IsReadFromWhereItStandsAndLeftAtItsEnd) {
  const ProcessResult after_read = Shell("{ read -r first; \"$1\" perform Upper; } < \"$2\"");
  EXPECT_EQ(after_read.exit_status, 0) << after_read.err;
  EXPECT_EQ(after_read.out, "THE REST\n");

  const ProcessResult then_cat = Shell("{ \"$1\" perform Upper; echo; cat; } < \"$2\"");
  EXPECT_EQ(then_cat.exit_status, 0) << then_cat.err;
  EXPECT_EQ(then_cat.out, "FIRST LINE\nTHE REST\n\n");
}

}  // namespace
}  // namespace vantrel::test
