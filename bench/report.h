// One line of the benchmark's findings, and the two ways it is printed: for
// a person at a terminal, and as the README's Markdown table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "samples.h"

namespace vantrel::bench {

struct Row {
  // Our side and what it is compared with, in Markdown: code in backquotes,
  // a pipe inside a table cell written \|.
  std::string what;
  std::string floor;
  std::string unit;   // of the samples: "ms" or "MiB"
  Samples ours;
  Samples floor_samples;
  std::optional<double> goal;  // the largest ratio of the medians that meets it
};

enum class ReportFormat { kText, kMarkdown };

// The row on its own, as printed while the run goes on.
std::string RowText(const Row& row);
// Every row, in `format`.
std::string Report(const std::vector<Row>& rows, ReportFormat format);

}  // namespace vantrel::bench
