#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/child_process.h"

extern char** environ;

namespace vantrel::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vantrel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make read-only folders; give write back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  fs::remove_all(path_, ignored);
}

void MakeDirs(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  MakeDirs(fs::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << "cannot write " << path;
    out << bytes;
  }
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_environment) env.erase(name);
  for (const auto& [k, v] : options.set_environment) env[k] = v;

  ChildOptions child;
  child.program = argv.front();
  child.arguments.assign(argv.begin() + 1, argv.end());
  child.environment = std::move(env);
  if (options.input) {
    child.input = ChildInput::kBytes;
    child.input_bytes = *options.input;
  }
  child.errors = ChildErrors::kCapturedTail;
  child.error_tail_limit = std::numeric_limits<size_t>::max();
  ChildRun run = RunChild(child);
  ProcessResult result;
  if (run.failure) {
    result.err = "spawn failed: " + run.failure->Describe();
    return result;
  }
  result.out = std::move(run.exchanged.output);
  result.err = std::move(run.exchanged.error_tail);
  if (run.exchanged.exit->how == ChildExit::How::kExited) result.exit_status = run.exchanged.exit->code;
  return result;
}

std::string ServiceExecutable() { return std::string(VANTREL_BIN_DIR) + "/vantrel-service"; }
std::string HelperProgram(const std::string& name) { return std::string(VANTREL_TEST_HELPERS_DIR) + "/" + name; }

std::string MakeServiceBundle(const std::string& dir, const std::string& name, const std::string& info_plist) {
  const std::string bundle = dir + "/" + name + ".service";
  WriteFile(bundle + "/Contents/Info.plist", info_plist);
  MakeDirs(bundle + "/Contents/Resources");
  MakeDirs(bundle + "/Contents/MacOS");
  std::error_code error;
  fs::copy_file(ServiceExecutable(), BundleExecutable(bundle), fs::copy_options::overwrite_existing, error);
  EXPECT_FALSE(error) << error.message();
  return bundle;
}

std::string BundleExecutable(const std::string& bundle) { return bundle + "/Contents/MacOS/vantrel-service"; }

std::string Python(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/env", "python3", "-c", program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessResult result = RunProcess(argv);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

namespace {
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}
}  // namespace

std::string InfoPlistXml(const InfoPlistOptions& o) {
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
       "<plist version=\"1.0\">\n<dict>\n"
       "  <key>NSServices</key>\n  <array>\n    <dict>\n"
       "      <key>NSMenuItem</key><dict><key>default</key><string>"
    << Escape(o.title) << "</string></dict>\n"
    << "      <key>NSMessage</key><string>doServiceWork</string>\n";
  if (o.port_name) {
    x << "      <key>NSPortName</key><string>" << Escape(*o.port_name) << "</string>\n"
      << "      <key>NSUserData</key><string>" << Escape(*o.port_name) << "</string>\n";
  }
  if (o.send_types) x << "      <key>NSSendTypes</key><array><string>NSStringPboardType</string></array>\n";
  if (o.return_types) x << "      <key>NSReturnTypes</key><array><string>NSStringPboardType</string></array>\n";
  x << "    </dict>\n  </array>\n";
  if (o.port_name) x << "  <key>ServiceSkeletonPortName</key><string>" << Escape(*o.port_name) << "</string>\n";
  x << "  <key>ServiceSkeletonSuitableExecutableName</key><string>Test</string>\n";
  if (o.reference_type) x << "  <key>ServiceSkeletonReferenceType</key><string>" << Escape(*o.reference_type) << "</string>\n";
  if (o.original_script_path) {
    x << "  <key>ServiceSkeletonOriginalScriptPath</key><string>" << Escape(*o.original_script_path) << "</string>\n";
  }
  x << o.extra_top_level << "</dict>\n</plist>\n";
  return x.str();
}

std::vector<std::string> LogMessages(const std::string& text) {
  static const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} .*?\[\d+:\d+\] (.*)$)");
  std::vector<std::string> messages;
  std::istringstream in(text);
  std::string line;
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_match(line, match, kLine)) messages.push_back(match[1]);
  }
  return messages;
}

}  // namespace vantrel::test
