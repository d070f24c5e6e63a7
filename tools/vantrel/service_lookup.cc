#include "service_lookup.h"

#include <algorithm>
#include <vector>

#include "base/strings.h"
#include "commands.h"

namespace vantrel::tool {
namespace {

// Edits (insert, delete, replace a byte) from `a` to `b`, ignoring case.
size_t EditDistance(const std::string& a, const std::string& b) {
  const std::string x = LowercaseString(a);
  const std::string y = LowercaseString(b);
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

constexpr size_t kSuggestions = 3;

}  // namespace

std::optional<ServiceOffer> FindServiceOrSuggest(const std::string& command, const std::string& title) {
  const std::vector<ServiceOffer> offers = InstalledServiceOffers();
  const std::string lowered = LowercaseString(title);
  std::vector<const ServiceOffer*> same_but_case;
  for (const ServiceOffer& offer : offers) {
    if (!offer.title || title.empty()) continue;
    if (*offer.title == title) return offer;
    if (LowercaseString(*offer.title) == lowered) same_but_case.push_back(&offer);
  }
  if (same_but_case.size() == 1) return *same_but_case.front();

  std::vector<std::pair<size_t, std::string>> near;
  for (const ServiceOffer& offer : offers) {
    if (!offer.title) continue;
    const size_t distance = EditDistance(title, *offer.title);
    // Far-off titles are no suggestion: a third of the title may differ.
    if (distance <= std::max<size_t>(2, title.size() / 3) || LowercaseString(*offer.title).find(lowered) == 0) {
      near.emplace_back(distance, *offer.title);
    }
  }
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  std::string message = command + ": no installed service is titled \"" + title + "\"";
  if (!near.empty()) {
    message += "; did you mean";
    for (size_t i = 0; i < near.size() && i < kSuggestions; ++i) {
      message += (i == 0 ? " \"" : ", \"") + near[i].second + "\"";
    }
    message += "?";
  } else {
    message += " ('vantrel list' shows them)";
  }
  PrintError(message);
  return std::nullopt;
}

std::optional<FoundBundle> FindBundleOrSuggest(const std::string& command, const std::string& title) {
  const std::optional<ServiceOffer> offer = FindServiceOrSuggest(command, title);
  if (!offer) return std::nullopt;
  std::optional<InstalledService> service = FindInstalledBundle(*offer->title);
  if (!service) {
    PrintError(command + ": no bundle in the service folders offers \"" + *offer->title + "\" now ('vantrel list' shows them)");
    return std::nullopt;
  }
  return FoundBundle{std::move(*service), *offer->title};
}

}  // namespace vantrel::tool
