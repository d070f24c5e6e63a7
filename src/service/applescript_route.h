// The script runner's AppleScript route: load, call "process", take the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bus/request_context.h"
#include "platform/file_url.h"

namespace vantrel {

// What the runner answers where nothing could run: nil when output is
// expected, empty bytes when it is not.
std::optional<std::string> EmptyResult(bool expecting_output);

// Loads the script at `resolved` and calls its handler "process" with the
// input text as its one parameter, under `request`'s deadline and cancel. A script that does not load gives
// EmptyResult; one whose handler fails gives nullopt; otherwise the reply's
// text when output is expected (nullopt for a reply with none), else empty bytes.
std::optional<std::string> RunAppleScript(const FileURL& resolved, std::string_view data, bool expecting_output,
                                          RequestContext& request);

}  // namespace vantrel
