#include "report.h"

#include <cstdio>

namespace vantrel::bench {
namespace {

std::string Fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string Figure(double value, const std::string& unit) {
  return Fixed(value, value < 10 ? 2 : value < 100 ? 1 : 0) + " " + unit;
}

std::string MinAndMedian(const Samples& samples, const std::string& unit) {
  return Figure(samples.Min(), unit) + " / " + Figure(samples.Median(), unit);
}

double Ratio(const Row& row) { return row.ours.Median() / row.floor_samples.Median(); }

std::string Goal(const Row& row) { return row.goal ? "≤ " + Fixed(*row.goal, 2) + "×" : "none"; }

std::string Verdict(const Row& row) {
  if (!row.goal) return "-";
  return Ratio(row) <= *row.goal ? "met" : "missed";
}

// The Markdown is for the README; at a terminal it is noise.
std::string Plain(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' || (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|')) continue;
    plain += text[i];
  }
  return plain;
}

}  // namespace

std::string RowText(const Row& row) {
  return Plain(row.what) + "\n    against " + Plain(row.floor) + "\n    ours " + MinAndMedian(row.ours, row.unit) +
         "   floor " + MinAndMedian(row.floor_samples, row.unit) + "   (min / median)\n    ratio " +
         Fixed(Ratio(row), 2) + "× (of the minima " + Fixed(row.ours.Min() / row.floor_samples.Min(), 2) +
         "×)   goal " + Goal(row) + "   " + Verdict(row) + "\n";
}

std::string Report(const std::vector<Row>& rows, ReportFormat format) {
  std::string out;
  if (format == ReportFormat::kText) {
    for (const Row& row : rows) out += RowText(row);
    return out;
  }
  out = "| what | against | ours, min / median | floor, min / median | ratio | goal | verdict |\n"
        "|---|---|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    out += "| " + row.what + " | " + row.floor + " | " + MinAndMedian(row.ours, row.unit) + " | " +
           MinAndMedian(row.floor_samples, row.unit) + " | " + Fixed(Ratio(row), 2) + "× | " + Goal(row) + " | " +
           Verdict(row) + " |\n";
  }
  return out;
}

}  // namespace vantrel::bench
