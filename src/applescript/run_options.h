// What the code running a script hands it: a way to stop it, what it may
// reach outside itself, and the dialogs it shows.
#pragma once

#include <functional>
#include <memory>

#include "platform/child_process.h"
#include "platform/log.h"
#include "platform/standard_dialogs.h"

namespace vantrel::applescript {

// What a script may touch beyond its own values.
enum class Reach {
  kDesktop,  // the shell, files, the clipboard, dialogs and notifications
  kNothing,  // for scripts nobody vouches for, such as a fuzzer's
};

struct RunOptions {
  // Asked before every turn of a loop, every handler call and every slice of
  // a delay; when it answers true the script stops with error -128 "User
  // canceled.", which a `try` in the script may catch like any other. Empty:
  // never stop. Called on the thread that runs the script.
  std::function<bool()> should_stop;
  // What display dialog, display alert, choose from list and display
  // notification go through; the desktop's (zenity) when null.
  std::shared_ptr<StandardDialogs> dialogs;
  // With kNothing, `do shell script`, the file commands, the clipboard and
  // the dialogs raise error -10004 instead of acting.
  Reach reach = Reach::kDesktop;
  // What stops a child the script starts (`do shell script`) early: the
  // deadline and cancel of the request the script serves. Empty: nothing.
  StopConditions children_stop;
  // Where `log` lines also go: the log of the request being served, when
  // its requester asked for it; null: only the service's own log.
  RequestLog* request_log = nullptr;
};

}  // namespace vantrel::applescript
