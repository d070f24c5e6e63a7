#include "service/request_handler.h"

#include <algorithm>

#include "base/strings.h"
#include "platform/bundle_layout.h"
#include "platform/log.h"

namespace vantrel {
namespace {

// A localization key: the text stays exactly as it is.
constexpr char kErrorText[] = "Error: couldn't diddle with text.";

std::string_view YepOrNope(bool flag) { return flag ? "yep" : "nope"; }

}  // namespace

void RequestHandler::doServiceWork(Pasteboard& pasteboard, const std::string& user_data,
                                   std::optional<std::string>* error, RequestContext& request) {
  const auto fail = [&] { *error = bundle_.localizedString(kErrorText); };

  const plist::Dictionary* entry = FirstServiceEntry(bundle_.infoDictionary());
  const bool takes_input = entry != nullptr && ServiceEntryTakesText(*entry);
  const bool gives_output = entry != nullptr && ServiceEntryGivesText(*entry);
  const std::optional<std::string> title = entry != nullptr ? ServiceEntryTitle(*entry) : std::nullopt;

  // Logged for every request, before the pasteboard is touched; the line's
  // wording is exact.
  NSLog(StringWithFormat("Service %@ expects input? %@ output? %@",
                         {title ? std::string_view(*title) : "(null)", YepOrNope(takes_input), YepOrNope(gives_output)}),
        request.log());

  // A service without input still passes bytes: empty ones. The selection
  // is handed on where it lies, never copied: it can be tens of megabytes.
  const Payload no_input;
  const Payload* input = &no_input;

  if (takes_input) {
    const std::vector<std::string> types = pasteboard.types();
    if (std::find(types.begin(), types.end(), kNSStringPboardType) == types.end()) return fail();
    input = pasteboard.TextForType(kNSStringPboardType);
    if (input == nullptr) return fail();
  }

  std::optional<Payload> output = runner_.callThroughToScript(user_data, *input, gives_output, request);

  // Nothing comes back unless the service returns text; a script that
  // gave no answer at all, or was stopped before its end, leaves the
  // selection as it was: half an answer must never replace it.
  if (!gives_output || !output || request.stopped() != StopReason::kNone) return;
  const Result<bool> valid = output->IsValidUtf8();
  if (!valid) {
    NSLog("Cannot read the script's answer: " + valid.error().Describe(), request.log());
    return fail();
  }
  if (!*valid) {
    NSLog("The script's answer is not UTF-8 text, so it replaces nothing", request.log());
    return fail();
  }
  pasteboard.declareTypes({kNSStringPboardType});
  pasteboard.SetTextForType(std::move(*output), kNSStringPboardType);
}

}  // namespace vantrel
