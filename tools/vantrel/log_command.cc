#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include "bus/service_folders.h"
#include "commands.h"
#include "platform/fd_io.h"
#include "platform/log.h"
#include "platform/service_log.h"
#include "platform/whole_file.h"

namespace vantrel::tool {
namespace {

constexpr OptionSpec kLogOptions[] = {
    {.name = "--lines", .value = "N", .help = "show the last N lines (default 10)", .letter = "-n"},
    {.name = "--follow", .help = "then keep showing new lines as they come, until interrupted", .letter = "-f"},
};

enum class Follow { kNo, kYes };

struct LogOptions {
  std::string title;
  size_t lines = 10;
  Follow follow = Follow::kNo;
};

// nullopt after printing what is wrong.
std::optional<LogOptions> OptionsFrom(const Arguments& arguments) {
  LogOptions options;
  options.title = arguments.operands().front();
  if (arguments.Has("--follow")) options.follow = Follow::kYes;
  if (const std::optional<std::string> value = arguments.Value("--lines")) {
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), options.lines);
    if (value->empty() || error != std::errc() || end != value->data() + value->size()) {
      PrintError("log: --lines needs a number, not \"" + *value + "\"");
      return std::nullopt;
    }
  }
  return options;
}

Status Print(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

// --- The file, where no journal runs. ---

// The log is a regular file; anything else in its place is never waited on.
constexpr size_t kLargestLog = size_t{64} << 20;

void KeepLastLines(const std::string& path, size_t count, std::deque<std::string>* lines) {
  const Result<std::string> text = ReadWholeFile(path, kLargestLog);
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    lines->push_back(line + '\n');
    if (lines->size() > count) lines->pop_front();
  }
}

// Shows the new bytes of `path` as they come; starts over when the file is
// renamed aside and begun again.
void FollowFile(const std::string& path) {
  struct stat seen{};
  bool known = stat(path.c_str(), &seen) == 0;
  off_t offset = known ? seen.st_size : 0;
  for (;;) {
    poll(nullptr, 0, 200);
    struct stat now{};
    Result<UniqueFd> file = OpenRegularFile(path, O_RDONLY, 0, &now);
    if (!file) continue;
    if (!known || now.st_ino != seen.st_ino || now.st_size < offset) offset = 0;
    seen = now;
    known = true;
    char buffer[65536];
    ssize_t n;
    while ((n = pread(file->get(), buffer, sizeof buffer, offset)) > 0) {
      offset += n;
      if (!Print(std::string_view(buffer, static_cast<size_t>(n)))) return;
    }
  }
}

int ShowFile(const std::string& name, const LogOptions& options, bool service_known) {
  const std::string path = ServiceLogFile(name);
  std::deque<std::string> lines;
  KeepLastLines(path + ".1", options.lines, &lines);
  KeepLastLines(path, options.lines, &lines);
  if (lines.empty() && options.follow == Follow::kNo) {
    if (!service_known) {
      PrintError("log: no service titled \"" + options.title + "\", and no log at " + path);
      return kExitUsage;
    }
    PrintError("log: no lines yet in " + path);
    return kExitOk;
  }
  std::string out;
  for (const std::string& line : lines) out += line;
  if (!Print(out)) return kExitUnreachable;
  if (options.follow == Follow::kYes) FollowFile(path);
  return kExitOk;
}

// --- The journal. ---

std::string Field(sd_journal* journal, const char* field) {
  const void* data = nullptr;
  size_t length = 0;
  if (sd_journal_get_data(journal, field, &data, &length) < 0) return "";
  const std::string_view whole(static_cast<const char*>(data), length);
  return std::string(whole.substr(whole.find('=') + 1));
}

std::string EntryLine(sd_journal* journal) {
  uint64_t usec = 0;
  sd_journal_get_realtime_usec(journal, &usec);
  const timeval when{static_cast<time_t>(usec / 1000000), static_cast<suseconds_t>(usec % 1000000)};
  return LogLine(when, Field(journal, "SYSLOG_IDENTIFIER"), std::atol(Field(journal, "_PID").c_str()),
                 std::atol(Field(journal, "TID").c_str()), Field(journal, "MESSAGE"));
}

int ShowJournal(const std::string& name, const LogOptions& options, bool service_known) {
  sd_journal* journal = nullptr;
  if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0) {
    PrintError("log: cannot open the journal");
    return kExitUnreachable;
  }
  const std::string service_match = std::string(kServiceLogField) + "=" + name;
  const std::string uid_match = "_UID=" + std::to_string(getuid());
  sd_journal_add_match(journal, service_match.data(), service_match.size());
  sd_journal_add_match(journal, uid_match.data(), uid_match.size());

  std::deque<std::string> lines;
  sd_journal_seek_tail(journal);
  while (lines.size() < options.lines && sd_journal_previous(journal) > 0) lines.push_front(EntryLine(journal));
  int status = kExitOk;
  if (lines.empty() && options.follow == Follow::kNo) {
    PrintError(service_known ? "log: no lines yet in the journal for " + service_match
                             : "log: no service titled \"" + options.title + "\", and no lines in the journal");
    status = service_known ? kExitOk : kExitUsage;
  }
  std::string out;
  for (const std::string& line : lines) out += line;
  bool printing = Print(out).ok();
  if (options.follow == Follow::kYes) {
    sd_journal_seek_tail(journal);
    sd_journal_previous(journal);
    while (printing && sd_journal_wait(journal, UINT64_MAX) >= 0) {
      while (printing && sd_journal_next(journal) > 0) printing = Print(EntryLine(journal)).ok();
    }
  }
  sd_journal_close(journal);
  return printing ? status : kExitUnreachable;
}

int RunLog(const Arguments& arguments) {
  const std::optional<LogOptions> options = OptionsFrom(arguments);
  if (!options) return kExitUsage;
  // A removed service's lines stay under its title, the name `create` gives its bundle.
  const std::optional<ServiceOffer> offer = FindInstalledServiceOffer(options->title);
  const std::string name = offer ? ServiceLogName(offer->bundle_path) : options->title;
  return JournalRuns() ? ShowJournal(name, *options, offer.has_value())
                       : ShowFile(name, *options, offer.has_value());
}

}  // namespace

const CommandSpec kLogCommand{
    .name = "log",
    .summary = "show the service's recent log lines",
    .operands = kTitleOperand,
    .options = kLogOptions,
    .description =
        "Shows the recent log lines of the service TITLE (and of the other services\n"
        "its bundle offers). A service keeps its lines in the user's journal where\n"
        "one runs (field VANTREL_SERVICE=<bundle name>), else in\n"
        "$XDG_STATE_HOME/vantrel/<bundle name>.log (~/.local/state/vantrel/); the\n"
        "lines of a removed service stay there under its title.\n",
    .epilogue = {},
    .run = RunLog,
};

}  // namespace vantrel::tool
