// AppleScript files from anywhere: loaded the way a service loads its script
// (UTF-8 or UTF-16 text, compiled scripts refused), compiled (which sets the
// properties), run, and called as a service calls them ("process" with a text).
//
// Evaluation is bounded here, not in the interpreter: this target supplies its
// own StackNearlyExhausted and DoShellScript, which the linker then takes
// instead of the library's. The guard is asked before every statement and
// expression, so it also ends a script after a budget of steps, of time or of
// memory; commands never run.
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "applescript/apple_script.h"
#include "applescript/parser.h"
#include "applescript/shell.h"
#include "applescript/stack_guard.h"
#include "base/strings.h"
#include "base/utf16.h"
#include "platform/file_url.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxSteps = 200000;
constexpr std::int64_t kMaxLiveBytes = std::int64_t{64} << 20;
constexpr std::chrono::milliseconds kMaxTime{1000};
// Far below the 8 MiB main stack, and far above the deepest chain of frames
// between two checks in a sanitizer build.
constexpr std::uintptr_t kMaxStack = 2u << 20;

// Bytes the process holds on the heap, kept by the sanitizer's allocation hooks
// from the time they are installed (so it may go below zero).
std::atomic<std::int64_t> live_bytes{0};

struct Budget {
  std::uintptr_t stack_top = 0;
  std::size_t steps = 0;
  Clock::time_point deadline;
  std::int64_t bytes_before = 0;  // held by the fuzzer itself, its corpus and all

  void Renew(std::uintptr_t top) { *this = {top, 0, Clock::now() + kMaxTime, live_bytes}; }
};
Budget budget;

void OnMalloc(const volatile void*, std::size_t size) { live_bytes += static_cast<std::int64_t>(size); }
void OnFree(const volatile void* pointer) {
  live_bytes -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

// A repeat loop with nothing in it asks no guard: run such a script and it
// may never end. Every other loop runs a statement, and so the guard, each time.
bool HasEmptyLoop(const applescript::Block& block) {
  for (const auto& statement : block) {
    if (statement->kind == applescript::StmtKind::kRepeat && statement->body.empty()) return true;
    for (const applescript::IfBranch& branch : statement->branches) {
      if (HasEmptyLoop(branch.body)) return true;
    }
    if (HasEmptyLoop(statement->body) || HasEmptyLoop(statement->handler_body)) return true;
  }
  return false;
}

// Whether the script in the file's `bytes` may be loaded and run: the text is
// read as the loader reads it (UTF-16 after its byte-order mark, else UTF-8).
bool SafeToRun(std::string_view bytes) {
  std::string source;
  if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) {
    source = Utf8FromUtf16(bytes.substr(2), bytes[0] == '\xFE' ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian);
  } else {
    source = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  }
  if (!IsValidUtf8(source)) return false;
  applescript::Result<applescript::Program> program = applescript::ParseScript(source);
  if (!program.ok()) return true;  // it does not load
  if (HasEmptyLoop(program.value().run)) return false;
  for (const applescript::Handler& handler : program.value().handlers) {
    if (HasEmptyLoop(handler.body)) return false;
  }
  return true;
}

std::string ScriptPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/vantrel-applescript-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/script.applescript";
  }();
  return path;
}

}  // namespace

namespace vantrel::applescript {

bool StackNearlyExhausted() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (budget.stack_top - here > kMaxStack) return true;
  if (++budget.steps > kMaxSteps || live_bytes > budget.bytes_before + kMaxLiveBytes) return true;
  return budget.steps % 1024 == 0 && Clock::now() > budget.deadline;
}

Result<Text> DoShellScript(const std::string&, LineEndings) {
  return MakeError(1, "sh: commands do not run under the fuzzer");
}

}  // namespace vantrel::applescript

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FILE* file = std::fopen(ScriptPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::abort();
  }
  const auto stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  budget.Renew(stack_top);
  std::optional<plist::Dictionary> error_info;
  // Loading compiles, and compiling sets the properties, which evaluates them.
  if (!SafeToRun(bytes)) return 0;
  const std::unique_ptr<AppleScript> script =
      AppleScript::initWithContentsOfURL(FileURL::fileURLWithPath(ScriptPath()), &error_info);
  if (!script) return 0;
  budget.Renew(stack_top);
  (void)script->executeAndReturnError(&error_info);
  budget.Renew(stack_top);
  // The call a service makes: "process" with the selected text.
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString("Hello, World.\nSecond line"), 0);
  AppleEventDescriptor event = AppleEventDescriptor::initWithEventClass(
      kASAppleScriptSuite, kASSubroutineEvent, AppleEventDescriptor::nullDescriptor(), kAutoGenerateReturnID,
      kAnyTransactionID);
  event.setParamDescriptor(AppleEventDescriptor::descriptorWithString("process"), keyASSubroutineName);
  event.setParamDescriptor(arguments, keyDirectObject);
  const std::optional<AppleEventDescriptor> reply = script->executeAppleEvent(event, &error_info);
  if (reply) (void)reply->description();
  return 0;
}
