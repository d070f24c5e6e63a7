// Scripts on 256 KiB and 1 MiB of text against two others doing the same
// work: a Python twin that runs the same algorithm the same way (the same
// loops over characters, items and text items, the same handlers as
// functions), and the floor, the least a C++ program does for the same
// answer (the same ICU calls where the answer is defined by them). Every
// case first runs once in a process of its own for its peak memory; then
// the three run interleaved, round after round, and each case's min and
// median are printed with the script's ratio to its twin.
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
#include <vector>

#include "applescript/apple_script.h"
#include "service/script_handler_call.h"

namespace vantrel {
namespace {

constexpr int kRounds = 7;

// Lines of words with a few characters outside ASCII, typographic quotes among
// them, as in the examples' tests.
std::string SampleText(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string((i * 7919) % 100003) + " of ‘the’ “text”\n";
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
  std::string python;                            // its twin, with def process(input)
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

// The classic change-case handler: a loop over the characters, each looked
// up with `offset of` in one alphabet and replaced by its place in the other.
constexpr char kChangeCase[] = R"(on process(input)
	return changeCaseOfText(input, "upper")
end process

on changeCaseOfText(theText, theCaseToSwitchTo)
	if theCaseToSwitchTo contains "lower" then
		set theComparisonCharacters to "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
		set theSourceCharacters to "abcdefghijklmnopqrstuvwxyz"
	else if theCaseToSwitchTo contains "upper" then
		set theComparisonCharacters to "abcdefghijklmnopqrstuvwxyz"
		set theSourceCharacters to "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
	else
		return theText
	end if
	set theAlteredText to ""
	repeat with aCharacter in characters of theText
		set theOffset to offset of aCharacter in theComparisonCharacters
		if theOffset is not 0 then
			set theAlteredText to (theAlteredText & character theOffset of theSourceCharacters) as string
		else
			set theAlteredText to (theAlteredText & aCharacter) as string
		end if
	end repeat
	return theAlteredText
end changeCaseOfText
)";

// The twins. AppleScript's text comparisons ignore case: where the order of
// texts matters the twin folds case too; `offset of` into an alphabet finds
// a capital at its small letter's place, which gives the same answer as the
// twin's plain find. `paragraphs of` is splitlines(), `text items of` is
// split() on the delimiters, `words of` counts runs of word characters
// (ICU's words on this text), `as text` of a list is join().
constexpr char kPythonUppercase[] = R"py(
import subprocess

def quoted_form(text):
    return "'" + text.replace("'", "'\\''") + "'"

# As do shell script runs a command: bash in POSIX mode, the command as one
# argument when it fits, else read from standard input.
READ_COMMAND = '__c=$(cat; printf x); exec </dev/null; eval "unset __c; ${__c%x}"'

def do_shell_script(command):
    data = command.encode()
    if len(data) < 128 * 1024:
        run = subprocess.run(["/bin/bash", "--posix", "-c", command], stdout=subprocess.PIPE, check=True)
    else:
        run = subprocess.run(["/bin/bash", "--posix", "-c", READ_COMMAND], input=data, stdout=subprocess.PIPE,
                             check=True)
    answer = run.stdout.decode()
    return answer[:-1] if answer.endswith("\n") else answer

def process(input):
    if input == "":
        return ""
    command = "printf '%s' " + quoted_form(input) + " | LC_ALL=C.UTF-8 sed 's/.*/\\U&/'; printf x"
    answer = do_shell_script(command)
    return answer[:-1]
)py";

constexpr char kPythonSortLines[] = R"py(
def process(input):
    the_lines = input.splitlines()
    sorted_lines = merge_sort(the_lines)
    answer = "\n".join(sorted_lines)
    if input.endswith("\n") or input.endswith("\r"):
        answer = answer + "\n"
    return answer

def merge_sort(the_list):
    n = len(the_list)
    if n <= 1:
        return the_list
    middle = n // 2
    left_half = merge_sort(the_list[0:middle])
    right_half = merge_sort(the_list[middle:n])
    return merge(left_half, right_half)

def merge(left_half, right_half):
    merged = []
    i = 0
    j = 0
    left_count = len(left_half)
    right_count = len(right_half)
    while i < left_count and j < right_count:
        if right_half[j].casefold() < left_half[i].casefold():
            merged.append(right_half[j])
            j = j + 1
        else:
            merged.append(left_half[i])
            i = i + 1
    for k in range(i, left_count):
        merged.append(left_half[k])
    for k in range(j, right_count):
        merged.append(right_half[k])
    return merged
)py";

constexpr char kPythonWrapInQuotes[] = R"py(
opening_quote = "\u201c"
closing_quote = "\u201d"

def process(input):
    return opening_quote + input + closing_quote
)py";

constexpr char kPythonCountWords[] = R"py(
import re
WORD = re.compile(r"\w+")

def process(input):
    word_count = len(WORD.findall(input))
    line_count = len(input.splitlines())
    if word_count == 1:
        answer = "1 word"
    else:
        answer = str(word_count) + " words"
    if line_count == 1:
        return answer + " on 1 line"
    return answer + " on " + str(line_count) + " lines"
)py";

constexpr char kPythonTitleCase[] = R"py(
lower_letters = "abcdefghijklmnopqrstuvwxyz"
upper_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

def process(input):
    new_lines = []
    for the_line in input.splitlines():
        new_lines.append(capitalize_words(the_line))
    answer = "\n".join(new_lines)
    if input.endswith("\n") or input.endswith("\r"):
        answer = answer + "\n"
    return answer

def capitalize_words(the_line):
    new_words = []
    for the_word in the_line.split(" "):
        new_words.append(capitalize(the_word))
    return " ".join(new_words)

def capitalize(the_word):
    if the_word == "":
        return ""
    position = lower_letters.find(the_word[0]) + 1
    if position == 0:
        return the_word
    first_letter = upper_letters[position - 1]
    if len(the_word) == 1:
        return first_letter
    return first_letter + the_word[1:]
)py";

constexpr char kPythonReplaceText[] = R"py(
import re

def process(input):
    answer = replace_text(input, ["\u201c", "\u201d", "\u201e"], '"')
    return replace_text(answer, ["\u2018", "\u2019"], "'")

def replace_text(the_text, search_texts, replacement):
    pieces = re.split("|".join(re.escape(text) for text in search_texts), the_text)
    return replacement.join(pieces)
)py";

constexpr char kPythonCharacterLoop[] = R"py(
def process(input):
    out = ""
    for c in input:
        out = out + c
    return out
)py";

constexpr char kPythonCountCharacters[] = R"py(
def process(input):
    return str(len(input))
)py";

constexpr char kPythonWords[] = R"py(
import re
WORD = re.compile(r"\w+")

def process(input):
    return str(len(WORD.findall(input)))
)py";

constexpr char kPythonChangeCase[] = R"py(
def process(input):
    return change_case_of_text(input, "upper")

def change_case_of_text(the_text, the_case_to_switch_to):
    if "lower" in the_case_to_switch_to:
        the_comparison_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        the_source_characters = "abcdefghijklmnopqrstuvwxyz"
    elif "upper" in the_case_to_switch_to:
        the_comparison_characters = "abcdefghijklmnopqrstuvwxyz"
        the_source_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    else:
        return the_text
    the_altered_text = ""
    for a_character in the_text:
        the_offset = the_comparison_characters.find(a_character) + 1
        if the_offset != 0:
            the_altered_text = the_altered_text + the_source_characters[the_offset - 1]
        else:
            the_altered_text = the_altered_text + a_character
    return the_altered_text
)py";

std::vector<Case> Cases() {
  const std::string examples = std::string(VANTREL_SOURCE_DIR) + "/examples/";
  auto example = [&](const char* file) { return ReadFile(examples + file); };
  return {
      // The script's work is the shell's: its floor runs the same command.
      {"uppercase", example("uppercase.applescript"), kPythonUppercase,
       [](const std::string& text) {
         std::string answer = RunShell("printf '%s' " + QuotedForm(text) + " | LC_ALL=C.UTF-8 sed 's/.*/\\U&/'; printf x");
         answer.pop_back();
         return answer;
       }},
      {"sort_lines", example("sort_lines.applescript"), kPythonSortLines,
       [](const std::string& text) {
         std::vector<std::string> lines = Lines(text);
         std::stable_sort(lines.begin(), lines.end());
         std::string out;
         for (const std::string& line : lines) out += line + "\n";
         return out;
       }},
      {"wrap_in_quotes", example("wrap_in_quotes.applescript"), kPythonWrapInQuotes,
       [](const std::string& text) { return "“" + text + "”"; }},
      {"count_words", example("count_words.applescript"), kPythonCountWords,
       [](const std::string& text) {
         return std::to_string(CountBreaks(UBRK_WORD, text)) + " words on " + std::to_string(Lines(text).size()) +
                " lines";
       }},
      {"title_case", example("title_case.applescript"), kPythonTitleCase,
       [](const std::string& text) {
         std::string out = text;
         for (std::size_t i = 0; i < out.size(); ++i) {
           const bool starts = i == 0 || out[i - 1] == ' ' || out[i - 1] == '\n';
           if (starts && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
         }
         return out;
       }},
      {"replace_text", example("replace_text.applescript"), kPythonReplaceText,
       [](const std::string& text) {
         std::string out = text;
         for (const char* quote : {"“", "”", "„"}) out = Replace(out, quote, "\"");
         return Replace(Replace(out, "‘", "'"), "’", "'");
       }},
      {"change_case", kChangeCase, kPythonChangeCase,
       [](const std::string& text) {
         std::string out = text;
         for (char& c : out) {
           if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
         }
         return out;
       }},
      {"character_loop",
       "on process(input)\nset out to \"\"\nrepeat with c in characters of input\nset out to out & c\nend "
       "repeat\nreturn out\nend process\n",
       kPythonCharacterLoop,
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
       kPythonCountCharacters,
       [](const std::string& text) { return std::to_string(CountBreaks(UBRK_CHARACTER, text)); }},
      {"words", "on process(input)\nreturn count of (words of input)\nend process\n", kPythonWords,
       [](const std::string& text) { return std::to_string(CountBreaks(UBRK_WORD, text)); }},
  };
}

// Runs the twins in one python3 process, started once: each run is timed
// inside it, from the UTF-8 bytes of the text to those of the answer, as the
// script's run is, and its answer comes back for comparison. Requests and
// replies are a header line and that many bytes.
constexpr char kPythonServer[] = R"py(
import sys, time
functions = {}
text = b""
requests, replies = sys.stdin.buffer, sys.stdout.buffer
while header := requests.readline():
    verb, name, size = header.split()
    body = requests.read(int(size))
    if verb == b"define":
        space = {}
        exec(body.decode(), space)
        functions[name] = space["process"]
    elif verb == b"input":
        text = body
    else:
        process = functions[name]
        start = time.perf_counter()
        data = process(text.decode()).encode()
        seconds = time.perf_counter() - start
        replies.write(b"%.9f %d\n" % (seconds, len(data)) + data)
        replies.flush()
)py";

class PythonTwins {
 public:
  PythonTwins() {
    int to_python[2];
    int from_python[2];
    if (pipe(to_python) != 0 || pipe(from_python) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_python[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_python[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_python[1]);
    posix_spawn_file_actions_addclose(&actions, from_python[0]);
    char python[] = "python3";
    char dash_c[] = "-c";
    std::string server = kPythonServer;
    char* argv[] = {python, dash_c, server.data(), nullptr};
    if (posix_spawnp(&pid_, python, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(to_python[0]);
    close(from_python[1]);
    requests_ = fdopen(to_python[1], "w");
    replies_ = fdopen(from_python[0], "r");
  }
  ~PythonTwins() {
    fclose(requests_);
    fclose(replies_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  void Define(const std::string& name, const std::string& source) { Send("define", name, source); }
  void SetInput(const std::string& text) { Send("input", "-", text); }
  // The seconds the twin took, and its answer.
  double Run(const std::string& name, std::string* answer) {
    Send("run", name, "");
    double seconds = 0;
    std::size_t size = 0;
    if (std::fscanf(replies_, "%lf %zu", &seconds, &size) != 2 || std::fgetc(replies_) != '\n') {
      std::fprintf(stderr, "the Python twin of %s gave no answer\n", name.c_str());
      std::exit(1);
    }
    answer->resize(size);
    if (std::fread(answer->data(), 1, size, replies_) != size) std::exit(1);
    return seconds;
  }

 private:
  void Send(const char* verb, const std::string& name, const std::string& body) {
    std::fprintf(requests_, "%s %s %zu\n", verb, name.c_str(), body.size());
    std::fwrite(body.data(), 1, body.size(), requests_);
    std::fflush(requests_);
  }

  pid_t pid_ = 0;
  FILE* requests_ = nullptr;
  FILE* replies_ = nullptr;
};

// One call of `process`, as the service makes it.
std::string RunScript(AppleScript& script, const std::string& input) {
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(input), 1);
  std::optional<plist::Dictionary> error;
  const auto reply = script_handler::callHandler(script, "process", arguments, &error);
  return reply && reply->stringValue() ? *reply->stringValue() : std::string("<error>");
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct MinAndMedian {
  double min = 0;
  double median = 0;
};

MinAndMedian Summary(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

std::unique_ptr<AppleScript> Load(const Case& c) {
  std::optional<plist::Dictionary> error;
  return AppleScript::initWithSource(c.source, &error);
}

struct Figures {
  MinAndMedian script;
  MinAndMedian python;
  MinAndMedian floor;
  double peak_mb = 0;
};

const char* SizeName(std::size_t size) { return size >= (1u << 20) ? "1 MiB" : "256 KiB"; }

// The three sides in turn, round after round, so that load from elsewhere
// falls on all of them alike.
void Time(const Case& c, const std::string& input, PythonTwins& twins, Figures* figures) {
  std::unique_ptr<AppleScript> script = Load(c);
  std::vector<double> script_times;
  std::vector<double> python_times;
  std::vector<double> floor_times;
  std::string script_answer;
  std::string python_answer;
  std::string floor_answer;
  for (int round = 0; round < kRounds; ++round) {
    script_times.push_back(Seconds([&] { script_answer = RunScript(*script, input); }));
    python_times.push_back(twins.Run(c.name, &python_answer));
    floor_times.push_back(Seconds([&] { floor_answer = c.floor(input); }));
  }
  figures->script = Summary(script_times);
  figures->python = Summary(python_times);
  figures->floor = Summary(floor_times);
  std::printf("%-16s %-7s script min %7.1f median %7.1f | Python min %7.1f median %7.1f | x%4.2f | floor min %7.2f ms%s%s\n",
              c.name.c_str(), SizeName(input.size()), figures->script.min * 1e3, figures->script.median * 1e3,
              figures->python.min * 1e3, figures->python.median * 1e3, figures->script.min / figures->python.min,
              figures->floor.min * 1e3, script_answer == floor_answer ? "" : "  (floor's answer differs)",
              script_answer == python_answer ? "" : "  (Python's answer differs)");
  std::fflush(stdout);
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
    std::printf("%-16s %-7s peak %6.1f MB, %5.1f MB above the %5.1f MB before it ran\n", c.name.c_str(),
                SizeName(input.size()), after.ru_maxrss / 1024.0, (after.ru_maxrss - before.ru_maxrss) / 1024.0,
                before.ru_maxrss / 1024.0);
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
void PrintMarkdown(const std::vector<Case>& cases, const std::vector<std::size_t>& sizes,
                   const std::vector<std::vector<Figures>>& figures) {
  std::printf(
      "\n| Script | text | min | median | Python min | Python median | × Python | peak memory | floor min |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const Figures& f = figures[k][i];
      if (f.script.min == 0) continue;
      std::printf("| %s | %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.2f | %.0f MB | %.1f ms |\n",
                  cases[i].name.c_str(), SizeName(sizes[k]), f.script.min * 1e3, f.script.median * 1e3,
                  f.python.min * 1e3, f.python.median * 1e3, f.script.min / f.python.min, f.peak_mb,
                  f.floor.min * 1e3);
    }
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
  const std::vector<std::size_t> sizes = {256u << 10, 1u << 20};
  std::vector<std::vector<Figures>> figures(sizes.size(), std::vector<Figures>(cases.size()));
  auto chosen = [&](const Case& c) { return only.empty() || c.name == only; };
  // Made before any case runs, so that a forked case does not count them.
  std::vector<std::string> inputs;
  for (std::size_t size : sizes) inputs.push_back(SampleText(size));
  // Memory first, while this process is still small: each case forks from it.
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (chosen(cases[i])) Memory(cases[i], inputs[k], &figures[k][i]);
    }
  }
  PythonTwins twins;
  for (const Case& c : cases) {
    if (chosen(c)) twins.Define(c.name, c.python);
  }
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    std::printf("%s of text, %d rounds each, script, Python twin and floor interleaved (ms)\n", SizeName(sizes[k]),
                kRounds);
    twins.SetInput(inputs[k]);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (chosen(cases[i])) Time(cases[i], inputs[k], twins, &figures[k][i]);
    }
  }
  if (markdown) PrintMarkdown(cases, sizes, figures);
  return 0;
}
