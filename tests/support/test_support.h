// What many tests need: temp folders, whole files, child runs, service bundles.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Creates missing parent folders; aborts the test on failure.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
void MakeDirs(const std::string& path);

struct ProcessResult {
  int exit_status = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::map<std::string, std::string> set_environment{};  // added to (or replacing in) ours
  std::vector<std::string> unset_environment{};
  std::optional<std::string> input{};  // nullopt: /dev/null
};

// Runs argv[0] with the arguments, collects stdout and stderr, waits for it.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});
// Runs `program` with python3 -c (the reference reader for property lists is
// its plistlib); its standard output, with a test failure unless it exits 0.
std::string Python(const std::string& program, const std::vector<std::string>& arguments);

// The built programs.
std::string ServiceExecutable();  // build/bin/vantrel-service
std::string HelperProgram(const std::string& name);  // build/test-helpers/<name>

// Lays out <dir>/<name>.service: Contents/Info.plist with `info_plist` (bytes
// as given, XML or binary), a copy of the service executable in
// Contents/MacOS/, and an empty Contents/Resources/. Returns the bundle path.
std::string MakeServiceBundle(const std::string& dir, const std::string& name, const std::string& info_plist);
// The bundle's executable.
std::string BundleExecutable(const std::string& bundle);

// A minimal XML Info.plist: one service entry and the system's own keys.
struct InfoPlistOptions {
  std::string title = "Test Service";
  std::optional<std::string> port_name = "script.sh";
  bool send_types = true;
  bool return_types = true;
  std::optional<std::string> reference_type{};
  std::optional<std::string> original_script_path{};
  std::string extra_top_level{};  // raw XML spliced into the root dictionary
};
std::string InfoPlistXml(const InfoPlistOptions& options);

// Lines of `text` that are NSLog lines, with the time stamp and process part
// cut off: just the messages, in order.
std::vector<std::string> LogMessages(const std::string& text);

}  // namespace vantrel::test
