#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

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
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  if (spawned != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = "spawn failed: " + std::string(strerror(spawned));
    return result;
  }
  std::string input = options.input.value_or("");
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t w = write(in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
        if (written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        (fds[i].fd == out_fd ? result.out : result.err).append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
