// What the shell completions of `vantrel` offer, from its command table: the
// completion scripts ask `vantrel --complete` and only show the answer.
#pragma once

#include <span>
#include <string>

#include "command_line.h"

namespace vantrel::tool {

// What a shell may put in place of the last of `words` (the command line
// after "vantrel"; the last word is the one typed so far, maybe empty). The
// first line names the kind: "words", then one candidate a line as
// "word<TAB>what it is", each beginning with what was typed; or "files" or
// "folders" alone, for the shell to offer file names itself.
std::string CompletionWords(std::span<const CommandSpec* const> table, std::span<const std::string> words);

}  // namespace vantrel::tool
