// NSAppleScript: loading source text and running Apple events in it.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "applescript/apple_script.h"
#include "applescript/interpreter.h"
#include "applescript/value_descriptors.h"
#include "base/strings.h"
#include "base/utf16.h"
#include "platform/whole_file.h"

namespace vantrel {
namespace {

using applescript::ScriptError;

// The dictionary the Mac hands back; the range counts UTF-16 units of the source.
plist::Dictionary ErrorInfo(const ScriptError& error, std::string_view source) {
  std::size_t location = 0;
  std::size_t length = 0;
  if (error.range) {
    const std::size_t begin = std::min(error.range->begin, source.size());
    const std::size_t end = std::clamp(error.range->end, begin, source.size());
    location = applescript::Utf16Length(source.substr(0, begin));
    length = applescript::Utf16Length(source.substr(begin, end - begin));
  }
  return {
      {"NSAppleScriptErrorMessage", error.message},
      {"NSAppleScriptErrorBriefMessage", error.message},
      {"NSAppleScriptErrorNumber", plist::Integer{error.number}},
      {"NSAppleScriptErrorRange", "NSRange: {" + std::to_string(location) + ", " + std::to_string(length) + "}"},
  };
}

void Report(std::optional<plist::Dictionary>* errorInfo, const ScriptError& error, std::string_view source) {
  if (errorInfo != nullptr) *errorInfo = ErrorInfo(error, source);
}

// Source text from a file's bytes: UTF-16 after a byte-order mark, else UTF-8
// (a UTF-8 byte-order mark dropped). A compiled script is no source text.
std::optional<std::string> SourceText(const std::string& bytes) {
  if (bytes.rfind("FasdUAS", 0) == 0) return std::nullopt;
  if (bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    return Utf8FromUtf16(std::string_view(bytes).substr(2),
                         bytes[0] == '\xFE' ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian);
  }
  std::string_view text = bytes;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
  if (!IsValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

AppleScript::AppleScript(std::unique_ptr<applescript::Script> script) : script_(std::move(script)) {}

AppleScript::~AppleScript() = default;

const std::string& AppleScript::source() const { return script_->source(); }

std::unique_ptr<AppleScript> AppleScript::initWithContentsOfURL(const FileURL& url,
                                                                std::optional<plist::Dictionary>* errorInfo,
                                                                applescript::RunOptions options) {
  const Result<std::string> bytes = ReadWholeFile(url.path(), kLargestScriptSource);
  if (!bytes) {
    const int error_number = bytes.error().error;
    Report(errorInfo,
           applescript::MakeError(applescript::kErrorFileNotFound, url.path() + ": " + std::strerror(error_number)),
           "");
    return nullptr;
  }
  std::optional<std::string> source = SourceText(*bytes);
  if (!source) {
    Report(errorInfo,
           applescript::MakeError(applescript::kErrorNotSourceText,
                                  "The script file " + url.path() + " does not hold AppleScript source text."),
           "");
    return nullptr;
  }
  return initWithSource(*source, errorInfo, std::move(options));
}

std::unique_ptr<AppleScript> AppleScript::initWithSource(const std::string& source,
                                                         std::optional<plist::Dictionary>* errorInfo,
                                                         applescript::RunOptions options) {
  if (!IsValidUtf8(source)) {
    Report(errorInfo, applescript::MakeError(applescript::kErrorSyntax, "The source is not UTF-8 text."), "");
    return nullptr;
  }
  applescript::Result<std::unique_ptr<applescript::Script>> compiled = applescript::Script::Compile(source, std::move(options));
  if (!compiled.ok()) {
    Report(errorInfo, compiled.error(), source);
    return nullptr;
  }
  return std::unique_ptr<AppleScript>(new AppleScript(std::move(compiled.value())));
}

std::optional<AppleEventDescriptor> AppleScript::executeAppleEvent(const AppleEventDescriptor& event,
                                                                   std::optional<plist::Dictionary>* errorInfo) {
  applescript::Result<std::optional<applescript::Value>> result = std::optional<applescript::Value>();
  if (event.eventClass() == kASAppleScriptSuite && event.eventID() == kASSubroutineEvent) {
    const std::optional<AppleEventDescriptor> name = event.paramDescriptorForKeyword(keyASSubroutineName);
    const std::optional<std::string> handler = name ? name->stringValue() : std::nullopt;
    std::vector<applescript::Value> arguments;
    if (const std::optional<AppleEventDescriptor> direct = event.paramDescriptorForKeyword(keyDirectObject)) {
      applescript::Result<applescript::Value> values = applescript::ValueFromDescriptor(*direct);
      if (!values.ok()) {
        Report(errorInfo, values.error(), script_->source());
        return std::nullopt;
      }
      // The direct object is the list of positional parameters.
      if (const applescript::List* list = values.value().list()) {
        arguments = (*list)->items;
      } else {
        arguments.push_back(std::move(values.value()));
      }
    }
    result = handler ? script_->CallHandler(*handler, std::move(arguments))
                     : applescript::Result<std::optional<applescript::Value>>(applescript::MakeError(
                           applescript::kErrorUnknownMessage, "«script» doesn’t understand the subroutine call."));
  } else if (event.eventClass() == kCoreEventClass && event.eventID() == kAEOpenApplication) {
    result = script_->Run();
  } else {
    result = applescript::MakeError(applescript::kErrorUnknownMessage,
                                    "«script» doesn’t understand the «event " + FourCharCodeString(event.eventClass()) +
                                        FourCharCodeString(event.eventID()) + "» message.");
  }
  if (!result.ok()) {
    Report(errorInfo, result.error(), script_->source());
    return std::nullopt;
  }
  if (!result.value()) return AppleEventDescriptor::nullDescriptor();
  return applescript::DescriptorFromValue(*result.value());
}


std::optional<AppleEventDescriptor> AppleScript::executeAndReturnError(std::optional<plist::Dictionary>* errorInfo) {
  const AppleEventDescriptor run = AppleEventDescriptor::initWithEventClass(kCoreEventClass, kAEOpenApplication,
                                                                            AppleEventDescriptor::nullDescriptor(),
                                                                            kAutoGenerateReturnID, kAnyTransactionID);
  return executeAppleEvent(run, errorInfo);
}

}  // namespace vantrel
