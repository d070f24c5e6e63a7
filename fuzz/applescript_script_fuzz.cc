// AppleScript files from anywhere: loaded the way a service loads its script
// (UTF-8 or UTF-16 text, compiled scripts refused), compiled (which sets the
// properties), run, and called as a service calls them ("process" with a text).
//
// Evaluation is bounded by the run options, as a request's deadline bounds a
// service's script: the stop hook, asked on every turn of a loop, every
// handler call and every slice of a delay, ends a script after a budget of
// steps, time or memory; and the script may reach nothing outside itself, so
// no command runs and no file is touched.
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "applescript/apple_script.h"
#include "applescript/run_options.h"
#include "platform/file_url.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxSteps = 200000;
constexpr std::int64_t kMaxLiveBytes = std::int64_t{64} << 20;
constexpr std::chrono::milliseconds kMaxTime{1000};

// Bytes the process holds on the heap, kept by the sanitizer's allocation hooks
// from the time they are installed (so it may go below zero).
std::atomic<std::int64_t> live_bytes{0};

void OnMalloc(const volatile void*, std::size_t size) { live_bytes += static_cast<std::int64_t>(size); }
void OnFree(const volatile void* pointer) {
  live_bytes -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

// One input's allowance, shared by its load, its run and its "process" call.
struct Budget {
  std::size_t steps = 0;
  Clock::time_point deadline = Clock::now() + kMaxTime;
  std::int64_t bytes_before = live_bytes;  // held by the fuzzer itself, its corpus and all

  bool Spent() {
    return ++steps > kMaxSteps || live_bytes > bytes_before + kMaxLiveBytes || Clock::now() > deadline;
  }
};

std::string ScriptPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/vantrel-applescript-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/script.applescript";
  }();
  return path;
}

}  // namespace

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
  auto budget = std::make_shared<Budget>();
  applescript::RunOptions options;
  options.should_stop = [budget] { return budget->Spent(); };
  options.reach = applescript::Reach::kNothing;
  std::optional<plist::Dictionary> error_info;
  // Loading compiles, and compiling sets the properties, which evaluates them.
  const std::unique_ptr<AppleScript> script =
      AppleScript::initWithContentsOfURL(FileURL::fileURLWithPath(ScriptPath()), &error_info, std::move(options));
  if (!script) return 0;
  (void)script->executeAndReturnError(&error_info);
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
