// Asks the user to pick Script A or Script B, and records the choice in the
// bundle for later resolutions (askUserToPickScriptOne:orTwo:).
#pragma once

#include <optional>

#include "bus/request_context.h"
#include "platform/bundle.h"
#include "platform/file_url.h"
#include "platform/log.h"
#include "platform/user_notification.h"

namespace vantrel {

class ChoicePrompt {
 public:
  // `bundle` gives the texts and is where the choice is recorded;
  // `selected_script` is the provider's field of that name, which every prompt
  // clears. All three must outlive the prompt. Called on the service's thread.
  ChoicePrompt(const Bundle& bundle, UserNotificationCenter& notifications, std::optional<FileURL>& selected_script)
      : bundle_(bundle), notifications_(notifications), selected_script_(selected_script) {}

  // The copy the user picked (`one` is Script A); nullopt on Cancel, a time-out,
  // the end of the request it serves, or where no prompt can be shown. A pick
  // leaves an alias reference to it and its path under
  // ServiceSkeletonOriginalScriptPath in the bundle. `request` is the request
  // served (null outside one): its log gets the prompt's lines too, and the
  // prompt closes when it must stop.
  std::optional<FileURL> askUserToPickScriptOne(const FileURL& one, const FileURL& two,
                                                RequestContext* request = nullptr);

 private:
  const Bundle& bundle_;
  UserNotificationCenter& notifications_;
  std::optional<FileURL>& selected_script_;
};

}  // namespace vantrel
