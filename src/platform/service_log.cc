#include "platform/service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/paths.h"
#include "platform/fd_io.h"
#include "platform/file_manager.h"
#include "platform/process_info.h"
#include "platform/whole_file.h"

namespace vantrel {
namespace {

constexpr char kJournalSocket[] = "/run/systemd/journal/socket";

// Set once by KeepServiceLog, read by every later line.
struct Sink {
  std::string name;
  std::string file;
  bool stderr_is_null = false;
  bool stderr_is_journal = false;
};
std::optional<Sink> sink;

bool StderrIsNull() {
  struct stat st{};
  return fstat(STDERR_FILENO, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

// systemd sets JOURNAL_STREAM to "<device>:<inode>" of the stream it connects
// to standard error; the bus hands that on to the services it starts.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  if (stream == nullptr || std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st{};
  return fstat(STDERR_FILENO, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

bool SendToJournal(const Sink& to, std::string_view message) {
  const std::string fields[] = {
      "MESSAGE=" + std::string(message),
      "PRIORITY=5",
      "SYSLOG_IDENTIFIER=" + ProcessInfo::processInfo().processName(),
      "TID=" + std::to_string(static_cast<long>(syscall(SYS_gettid))),
      std::string(kServiceLogField) + "=" + to.name,
  };
  iovec vectors[std::size(fields)];
  for (size_t i = 0; i < std::size(fields); ++i) {
    vectors[i] = {const_cast<char*>(fields[i].data()), fields[i].size()};
  }
  return sd_journal_sendv(vectors, static_cast<int>(std::size(vectors))) >= 0;
}

// The log file, opened to append; -1 where it cannot be, or is no regular
// file: a FIFO left there must not hold the service.
int OpenForAppend(const std::string& file) {
  const int flags = O_WRONLY | O_APPEND | O_CREAT;
  Result<UniqueFd> fd = OpenRegularFile(file, flags, 0600);
  if (!fd && fd.error().error == ENOENT) {
    std::error_code ignored;
    std::filesystem::create_directories(StringByDeletingLastPathComponent(file), ignored);
    fd = OpenRegularFile(file, flags, 0600);
  }
  return fd ? fd->release() : -1;
}

void AppendToFile(const std::string& file, std::string_view line) {
  const int fd = OpenForAppend(file);
  if (fd < 0) return;
  struct stat st{};
  // O_APPEND makes each line one atomic append, whichever process writes it.
  if (WriteAll(fd, line).ok() && fstat(fd, &st) == 0 && st.st_size > kServiceLogFileLimit) {
    rename(file.c_str(), (file + ".1").c_str());
  }
  close(fd);
}

}  // namespace

std::string ServiceLogName(std::string_view bundle_path) {
  while (bundle_path.size() > 1 && bundle_path.ends_with('/')) bundle_path.remove_suffix(1);
  std::string_view name = bundle_path.substr(bundle_path.rfind('/') + 1);
  if (name.ends_with(".service") && name.size() > 8) name.remove_suffix(8);
  return std::string(name);
}

std::string ServiceLogFile(std::string_view name) {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  const std::string folder = state_home != nullptr && state_home[0] == '/'
                                 ? std::string(state_home)
                                 : StringByAppendingPathComponent(HomeDirectory(), ".local/state");
  return StringByAppendingPathComponent(folder, "vantrel/" + std::string(name) + ".log");
}

bool JournalRuns() { return access(kJournalSocket, F_OK) == 0; }

void KeepServiceLog(std::string_view name) {
  sink = Sink{std::string(name), ServiceLogFile(name), StderrIsNull(), StderrIsJournal()};
}

void DeliverLogLine(std::string_view line, std::string_view message) {
  bool in_journal = false;
  if (sink) {
    in_journal = JournalRuns() && SendToJournal(*sink, message);
    if (!in_journal) AppendToFile(sink->file, line);
  }
  if (sink && (sink->stderr_is_null || (in_journal && sink->stderr_is_journal))) return;
  // Nowhere is left to tell of a log line that cannot be written.
  (void)WriteAll(STDERR_FILENO, line);
}

}  // namespace vantrel
