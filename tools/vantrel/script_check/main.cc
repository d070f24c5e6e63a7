// vantrel-script-check FILE: whether the AppleScript source in FILE compiles.
// `vantrel create` runs it, so that the command itself never loads the
// AppleScript interpreter and the libraries it needs (ICU): every other
// command, `perform` above all, starts that much sooner.
//
// Exit 0 when it compiles, with a line on stdout for each statement that can
// only fail on Linux (none: nothing to say); 1 when it does not, with what is
// wrong on stdout; 2 for a file that cannot be read or bad arguments.
#include <cstdio>
#include <optional>
#include <string>

#include "applescript/apple_script.h"
#include "applescript/error_position.h"
#include "applescript/linux_gaps.h"
#include "platform/file_url.h"
#include "platform/whole_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vantrel-script-check FILE\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  const auto bytes = vantrel::ReadWholeFile(path, vantrel::kLargestScriptSource);
  if (!bytes) return 2;
  std::optional<vantrel::plist::Dictionary> error_info;
  if (vantrel::AppleScript::initWithContentsOfURL(vantrel::FileURL::fileURLWithPath(path), &error_info)) {
    for (const std::string& gap : vantrel::StatementsThatFailOnLinux(*bytes)) std::printf("%s\n", gap.c_str());
    return 0;
  }
  const std::string description =
      error_info ? vantrel::DescribeScriptError(*error_info, *bytes) : std::string("unreadable source text");
  std::fputs(description.c_str(), stdout);
  return 1;
}
