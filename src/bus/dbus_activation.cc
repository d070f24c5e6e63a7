#include "bus/dbus_activation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "base/fnv1a.h"
#include "bus/bus_name.h"
#include "platform/file_manager.h"
#include "platform/log.h"
#include "base/strings.h"
#include "platform/whole_file.h"
#include "platform/xdg_data_folders.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

constexpr char kActivationSuffix[] = ".service";
// Activation files are a few hundred bytes; anything larger is not ours.
constexpr size_t kMaxActivationFileSize = 1 << 16;
constexpr size_t kMaxFileNameBytes = 255;

std::string PasswordDatabaseHome() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "/";
  return found->pw_dir;
}

std::string ActivationFileText(const ActivationEntry& entry) {
  return "[D-BUS Service]\nName=" + entry.bus_name + "\nExec=" + ActivationExecValue(entry.program) + "\n";
}

bool IsOurActivationFile(const std::string& name) {
  return name.starts_with(kServiceBusNamePrefix) && HasSuffix(name, kActivationSuffix);
}

void LogFailure(std::string_view action, const std::string& path, int error) {
  NSLog(StringWithFormat("Could not %@ the activation file %@: %@", {action, path, std::strerror(error)}));
}

// Worded apart from the failures above: one service the bus cannot start is
// not a failure of the registration that came across it.
void LogSkipped(const ActivationEntry& entry, const std::string& path, int error) {
  NSLog(StringWithFormat("Skipped %@: its activation file %@ cannot be written (%@); the bus cannot start it",
                         {entry.bus_name, path, std::strerror(error)}));
}

// Whether the program is gone for good: nothing at its path, or no folder on
// the way. A program that cannot be looked at just now is not gone.
bool ProgramIsGone(const std::string& program) {
  struct stat info {};
  return stat(program.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::optional<std::string> ActivationProgram(const std::string& file_text) {
  const std::size_t start = file_text.find("\nExec=");
  if (start == std::string::npos) return std::nullopt;
  const std::size_t value = start + 6;
  const std::size_t end = file_text.find('\n', value);
  const std::optional<std::string> quoted =
      BackslashUnescaped(std::string_view(file_text).substr(value, end == std::string::npos ? end : end - value));
  if (!quoted || quoted->empty()) return std::nullopt;
  // A bare word, as older versions wrote it.
  if (quoted->find_first_of(" '\"\\") == std::string::npos) return *quoted;
  // One argument in single quotes, each quote inside written '\''.
  if (quoted->size() < 2 || quoted->front() != '\'' || quoted->back() != '\'') return std::nullopt;
  std::string program;
  const std::string_view inside = std::string_view(*quoted).substr(1, quoted->size() - 2);
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != '\'') {
      program += inside[i];
    } else if (inside.substr(i, 4) == "'\\''") {
      program += '\'';
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return program;
}

std::optional<std::string> ActivationProgramFor(const std::string& folder, const std::string& bus_name) {
  const Result<std::string> text =
      ReadWholeFile(StringByAppendingPathComponent(folder, ActivationFileName(bus_name)), kMaxActivationFileSize);
  if (!text) return std::nullopt;
  return ActivationProgram(*text);
}

std::string ActivationFileName(const std::string& bus_name) {
  std::string name = bus_name + kActivationSuffix;
  if (name.size() <= kMaxFileNameBytes) return name;
  const std::string hash = "_" + Fnv1a64Hex(bus_name);
  return bus_name.substr(0, kMaxFileNameBytes - hash.size() - (sizeof kActivationSuffix - 1)) + hash +
         kActivationSuffix;
}

std::string UserActivationFolder() {
  return StringByAppendingPathComponent(XdgDataHome(PasswordDatabaseHome), "dbus-1/services");
}

std::string ActivationExecValue(const std::string& program) {
  std::string quoted = "'";
  for (const char c : program) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return BackslashEscaped(quoted);
}

ActivationSync SyncActivationFiles(const std::string& folder, const std::vector<ActivationEntry>& entries) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    NSLog(StringWithFormat("Could not create the activation folder %@: %@", {folder, error.message()}));
    return {.complete = false, .changed = false, .skipped = {}};
  }
  ActivationSync sync;
  std::set<std::string> wanted;
  for (const ActivationEntry& entry : entries) {
    const std::string name = ActivationFileName(entry.bus_name);
    wanted.insert(name);
    const std::string path = StringByAppendingPathComponent(folder, name);
    const std::string text = ActivationFileText(entry);
    if (const Result<std::string> old = ReadWholeFile(path, kMaxActivationFileSize); old && *old == text) continue;
    if (const Status written = WriteFileAtomically(path, text); !written) {
      LogSkipped(entry, path, written.error().error);
      sync.skipped.insert(entry.bus_name);
    } else {
      sync.changed = true;
    }
  }
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename();
    if (!IsOurActivationFile(name) || wanted.contains(name)) continue;
    const Result<std::string> text = ReadWholeFile(it->path(), kMaxActivationFileSize);
    const std::optional<std::string> program = text ? ActivationProgram(*text) : std::nullopt;
    if (!program || !ProgramIsGone(*program)) continue;
    if (unlink(it->path().c_str()) == 0) {
      sync.changed = true;
    } else if (errno != ENOENT) {
      LogFailure("remove", it->path(), errno);
      sync.complete = false;
    }
  }
  if (error) {
    NSLog(StringWithFormat("Could not read the activation folder %@: %@", {folder, error.message()}));
    sync.complete = false;
  }
  return sync;
}

}  // namespace vantrel
