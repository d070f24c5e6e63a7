// The loop a hotkey runs, measured where a person sees it: from the command's
// start to the text changing in a GTK field under Xvfb, for `vantrel perform
// --selection --paste` against the chain a person would make of xclip, the
// script and xdotool.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "bench_bus.h"
#include "report.h"

namespace vantrel::bench {

// nullopt, after saying on standard error what is missing, without Xvfb,
// xclip, xdotool or Python's GTK 3.
std::optional<Row> PasteIntoField(BenchBus& bus, size_t repetitions);

}  // namespace vantrel::bench
