// The script runner with real child processes and real script files.
#include <sys/stat.h>

#include <cstdlib>

#include "platform/apple_double_file.h"
#include "platform/finder_info.h"
#include "platform/platform_exception.h"
#include "service/service_fixture.h"

namespace vantrel {
namespace {

using Runner = test::ServiceFixture;

constexpr char kShellScript[] = "#!/bin/sh\necho ran\n";

void SetTypeCode(const std::string& path, OSType type) {
  AppleDouble sidecar;
  FinderInfo info;
  info.set_type(type);
  sidecar.set_finder_info(info);
  ASSERT_TRUE(WriteSidecar(path, sidecar));
}

TEST_F(Runner, KindComesFromTypeCodeThenTheScriptNamesExtension) {
  // A shell script taken for an AppleScript does not load: nil instead of "ran".
  const struct {
    const char* name;
    OSType type_code;  // 0: no sidecar
    bool corrupt_sidecar;
    bool runs_as_executable;
  } cases[] = {
      {"plain.sh", 0, false, true},
      {"typed.sh", kOSAFileType, false, false},
      {"other-type.sh", FourCharCode("TEXT"), false, true},
      {"upper.SCPT", 0, false, false},
      {"mixed.Applescript", 0, false, false},
      {"twice.applescript.sh", 0, false, true},
      {"damaged-sidecar.sh", 0, true, true},
  };
  Provider();
  for (const auto& c : cases) {
    const std::string path = Script(c.name, kShellScript);
    if (c.type_code != 0) SetTypeCode(path, c.type_code);
    if (c.corrupt_sidecar) test::WriteFile(SidecarPath(path), "\x00\x05\x16\x07garbage");
    const auto output = Run(c.name, "", true);
    if (c.runs_as_executable) {
      EXPECT_EQ(output, "ran\n") << c.name;
    } else {
      EXPECT_EQ(output, std::nullopt) << c.name;
    }
  }
}

TEST_F(Runner, ExecutableGetsModeEnvironmentNoArgumentsAndInput) {
  Provider();
  const std::string path = Script("env.sh",
                                  "#!/bin/sh\n"
                                  "echo \"mode=$VantrelMode args=$# home=$HOME\"\n"
                                  "cat\n",
                                  0644);
  setenv("VantrelMode", "NO", 1);
  const auto output = Run("env.sh", "abc", false);
  unsetenv("VantrelMode");
  EXPECT_EQ(output, "mode=YES args=0 home=" + std::string(std::getenv("HOME")) + "\nabc");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(Runner, AnswerIsStandardOutputWhateverTheExitStatus) {
  Provider();
  Script("fails.sh", "#!/bin/sh\nprintf partial\necho oops >&2\nexit 3\n");
  Script("silent.sh", "#!/bin/sh\nexit 0\n");
  Script("empty-input.sh", "#!/bin/sh\nwc -c\n");
  EXPECT_EQ(Run("fails.sh", "", true), "partial");
  EXPECT_EQ(Run("silent.sh", "", true), "");
  EXPECT_EQ(Run("empty-input.sh", "", true), "0\n");
}

TEST_F(Runner, ScriptThatCannotStartRaisesAPlatformFailure) {
  Provider();
  Script("garbage.sh", "this is no program\x01\x02");
  EXPECT_THROW(Run("garbage.sh", "", true), PlatformException);
  EXPECT_THROW(Run("missing.sh", "", true), PlatformException);
}

}  // namespace
}  // namespace vantrel
