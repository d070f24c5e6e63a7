// doServiceWork:userData:error: one Services request in, one script run, the
// answer back on the pasteboard.
#include <algorithm>

#include "host/service_skeleton_magic.h"
#include "platform/log.h"
#include "base/strings.h"

namespace vantrel {
namespace {

constexpr char kErrorText[] = "Error: couldn't diddle with text.";

std::string_view YepOrNope(bool flag) { return flag ? "yep" : "nope"; }

}  // namespace

void ServiceSkeletonMagic::doServiceWork(Pasteboard& pasteboard, const std::string& user_data,
                                         std::optional<std::string>* error) {
  const auto fail = [&] { *error = bundle_.localizedString(kErrorText); };

  // 1. Only the presence of the two keys counts, never their contents.
  const std::optional<plist::Dictionary> entry = serviceInfo();
  const bool takes_input = entry && plist::ObjectForKey(*entry, "NSSendTypes") != nullptr;
  const bool gives_output = entry && plist::ObjectForKey(*entry, "NSReturnTypes") != nullptr;
  const std::optional<std::string> title = serviceTitle();

  // 2. Logged for every request, before the pasteboard is touched.
  NSLog(StringWithFormat("Service %@ expects input? %@ output? %@",
                         {title ? std::string_view(*title) : "(null)", YepOrNope(takes_input), YepOrNope(gives_output)}));

  // 3. A service without input still passes bytes: empty ones. The selection
  // is only looked at, not copied: a selection can be tens of megabytes.
  std::string_view input;

  // 4.
  if (takes_input) {
    const std::vector<std::string> types = pasteboard.types();
    if (std::find(types.begin(), types.end(), kNSStringPboardType) == types.end()) return fail();
    const std::optional<std::string_view> text = pasteboard.stringForType(kNSStringPboardType);
    if (!text) return fail();
    input = *text;
  }

  // 5.
  std::optional<std::string> output = callThroughToScript(user_data, input, gives_output);

  // 6-7. Nothing comes back unless the service returns text; a script that
  // gave no answer at all leaves the selection as it was.
  if (!gives_output || !output) return;
  if (!IsValidUtf8(*output)) return fail();
  pasteboard.declareTypes({kNSStringPboardType});
  pasteboard.setStringForType(std::move(*output), kNSStringPboardType);
}

}  // namespace vantrel
