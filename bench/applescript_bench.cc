// Scripts on a mebibyte of text against the floor: the least a C++ program
// does for the same answer (the same ICU calls where the answer is defined
// by them). Every case first runs once in a process of its own for its
// peak memory; then both sides run interleaved, round after round, and each
// case's min and median are printed with their ratio.
//
//   build/bench/applescript_bench            every case
//   build/bench/applescript_bench NAME       one case
//   build/bench/applescript_bench --markdown every case, then README's table of them
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "applescript/apple_script.h"
#include "service/handler_calls.h"

namespace vantrel {
namespace {

constexpr int kRounds = 7;

// Lines of words with a few characters outside ASCII, as in the examples' tests.
std::string Mebibyte() {
  std::string text;
  for (int i = 0; text.size() < (1 << 20); ++i) {
    text += "line " + std::to_string((i * 7919) % 100003) + " of ‘the’ text\n";
  }
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Case {
  std::string name;
  std::string source;                            // the script, with on process(input)
  std::function<std::string(const std::string&)> floor;  // the same answer, directly
};

// Counts ICU's breaks of one kind; for words only the segments that are words.
std::size_t CountBreaks(UBreakIteratorType type, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UText utext = UTEXT_INITIALIZER;
  utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* iterator = ubrk_open(type, "", nullptr, 0, &status);
  ubrk_setUText(iterator, &utext, &status);
  std::size_t count = 0;
  for (int32_t at = ubrk_next(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
    if (type == UBRK_CHARACTER || ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT) ++count;
  }
  ubrk_close(iterator);
  utext_close(&utext);
  return count;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(from, at);
    out.append(text, at, found == std::string::npos ? std::string::npos : found - at);
    if (found == std::string::npos) return out;
    out += to;
    at = found + from.size();
  }
}

std::string QuotedForm(const std::string& text) { return "'" + Replace(text, "'", "'\\''") + "'"; }

// bash --posix on a file that holds the command: the least that runs a
// command too long for one argument. Its output, to the end.
std::string RunShell(const std::string& command) {
  char path[] = "/tmp/applescript_bench_XXXXXX";
  const int file = mkstemp(path);
  if (file < 0 || write(file, command.data(), command.size()) != static_cast<ssize_t>(command.size())) std::abort();
  close(file);
  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char bash[] = "/bin/bash";
  char posix[] = "--posix";
  char* argv[] = {bash, posix, path, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, bash, &actions, nullptr, argv, environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string answer;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(path);
  return answer;
}

std::vector<Case> Cases() {
  const std::string examples = std::string(VANTREL_SOURCE_DIR) + "/examples/";
  auto example = [&](const char* file) { return ReadFile(examples + file); };
  return {
      // The script's work is the shell's: its floor runs the same command.
      {"uppercase", example("uppercase.applescript"),
       [](const std::string& text) {
         std::string answer = RunShell("printf '%s' " + QuotedForm(text) + " | LC_ALL=C.UTF-8 sed 's/.*/\\U&/'; printf x");
         answer.pop_back();
         return answer;
       }},
      {"sort_lines", example("sort_lines.applescript"),
       [](const std::string& text) {
         std::vector<std::string> lines = Lines(text);
         std::stable_sort(lines.begin(), lines.end());
         std::string out;
         for (const std::string& line : lines) out += line + "\n";
         return out;
       }},
      {"wrap_in_quotes", example("wrap_in_quotes.applescript"),
       [](const std::string& text) { return "“" + text + "”"; }},
      {"count_words", example("count_words.applescript"),
       [](const std::string& text) {
         return std::to_string(CountBreaks(UBRK_WORD, text)) + " words on " + std::to_string(Lines(text).size()) +
                " lines";
       }},
      {"title_case", example("title_case.applescript"),
       [](const std::string& text) {
         std::string out = text;
         for (std::size_t i = 0; i < out.size(); ++i) {
           const bool starts = i == 0 || out[i - 1] == ' ' || out[i - 1] == '\n';
           if (starts && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
         }
         return out;
       }},
      {"replace_text", example("replace_text.applescript"),
       [](const std::string& text) { return Replace(Replace(text, "‘", "'"), "’", "'"); }},
      {"character_loop",
       "on process(input)\nset out to \"\"\nrepeat with c in characters of input\nset out to out & c\nend "
       "repeat\nreturn out\nend process\n",
       [](const std::string& text) {
         // Each character cut out and appended: what the script asks for.
         std::string out;
         UErrorCode status = U_ZERO_ERROR;
         UText utext = UTEXT_INITIALIZER;
         utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
         UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
         ubrk_setUText(iterator, &utext, &status);
         for (int32_t from = ubrk_first(iterator), to = ubrk_next(iterator); to != UBRK_DONE;
              from = to, to = ubrk_next(iterator)) {
           out.append(text, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
         }
         ubrk_close(iterator);
         utext_close(&utext);
         return out;
       }},
      {"count_characters", "on process(input)\nreturn count characters of input\nend process\n",
       [](const std::string& text) { return std::to_string(CountBreaks(UBRK_CHARACTER, text)); }},
      {"words", "on process(input)\nreturn count of (words of input)\nend process\n",
       [](const std::string& text) { return std::to_string(CountBreaks(UBRK_WORD, text)); }},
  };
}

// One call of `process`, as the service makes it.
std::string RunScript(AppleScript& script, const std::string& input) {
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(input), 1);
  std::optional<plist::Dictionary> error;
  const auto reply = HandlerCalls::callHandler(script, "process", arguments, &error);
  return reply && reply->stringValue() ? *reply->stringValue() : std::string("<error>");
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::pair<double, double> MinAndMedian(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

std::unique_ptr<AppleScript> Load(const Case& c) {
  std::optional<plist::Dictionary> error;
  return AppleScript::initWithSource(c.source, &error);
}

struct Figures {
  double script_min = 0;
  double script_median = 0;
  double floor_min = 0;
  double floor_median = 0;
  double peak_mb = 0;
};

void Time(const Case& c, const std::string& input, Figures* figures) {
  std::unique_ptr<AppleScript> script = Load(c);
  std::vector<double> script_times;
  std::vector<double> floor_times;
  std::string script_answer;
  std::string floor_answer;
  for (int round = 0; round < kRounds; ++round) {
    script_times.push_back(Seconds([&] { script_answer = RunScript(*script, input); }));
    floor_times.push_back(Seconds([&] { floor_answer = c.floor(input); }));
  }
  std::tie(figures->script_min, figures->script_median) = MinAndMedian(script_times);
  std::tie(figures->floor_min, figures->floor_median) = MinAndMedian(floor_times);
  std::printf("%-17s script min %8.1f ms median %8.1f ms | floor min %7.2f ms median %7.2f ms | x%.0f%s\n",
              c.name.c_str(), figures->script_min * 1e3, figures->script_median * 1e3, figures->floor_min * 1e3,
              figures->floor_median * 1e3, figures->script_min / figures->floor_min,
              script_answer == floor_answer ? "" : "  (answers differ)");
}

// Peak resident memory of one run of the case in a process of its own,
// beyond what the process held before the script ran; the whole peak goes
// back to this process through a pipe.
void Memory(const Case& c, const std::string& input, Figures* figures) {
  std::fflush(stdout);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::unique_ptr<AppleScript> script = Load(c);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const std::string answer = RunScript(*script, input);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%-17s peak %6.1f MB, %5.1f MB above the %5.1f MB before it ran\n", c.name.c_str(),
                after.ru_maxrss / 1024.0, (after.ru_maxrss - before.ru_maxrss) / 1024.0, before.ru_maxrss / 1024.0);
    std::fflush(stdout);
    const double peak_mb = after.ru_maxrss / 1024.0;
    const bool sent = write(pipe_fds[1], &peak_mb, sizeof peak_mb) == static_cast<ssize_t>(sizeof peak_mb);
    _exit(answer == "<error>" || !sent ? 1 : 0);
  }
  close(pipe_fds[1]);
  double peak_mb = 0;
  if (read(pipe_fds[0], &peak_mb, sizeof peak_mb) == static_cast<ssize_t>(sizeof peak_mb)) figures->peak_mb = peak_mb;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
}

// The figures as the table in README's performance section.
void PrintMarkdown(const std::vector<Case>& cases, const std::vector<Figures>& figures) {
  std::printf("\n| Script on 1 MiB | min | median | peak memory | floor min |\n|---|---:|---:|---:|---:|\n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (figures[i].script_min == 0) continue;
    std::printf("| %s | %.0f ms | %.0f ms | %.0f MB | %.1f ms |\n", cases[i].name.c_str(), figures[i].script_min * 1e3,
                figures[i].script_median * 1e3, figures[i].peak_mb, figures[i].floor_min * 1e3);
  }
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel;
  std::string only;
  bool markdown = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--markdown") {
      markdown = true;
    } else {
      only = argv[i];
    }
  }
  const std::vector<Case> cases = Cases();
  std::vector<Figures> figures(cases.size());
  // Made before any case runs, so that a forked case does not count it.
  const std::string input = Mebibyte();
  // Memory first, while this process is still small: each case forks from it.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (only.empty() || cases[i].name == only) Memory(cases[i], input, &figures[i]);
  }
  std::printf("1 MiB of text, %d rounds each, script and floor interleaved\n", kRounds);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (only.empty() || cases[i].name == only) Time(cases[i], input, &figures[i]);
  }
  if (markdown) PrintMarkdown(cases, figures);
  return 0;
}
