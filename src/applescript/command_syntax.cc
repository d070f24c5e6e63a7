#include "applescript/command_syntax.h"

#include <algorithm>

namespace vantrel::applescript {

const std::vector<CommandSyntax>& Commands() {
  static const std::vector<CommandSyntax> commands = [] {
    using D = DirectParameter;
    std::vector<CommandSyntax> list = {
        {{"display", "dialog"},
         D::kRequired,
         {"with title", "buttons", "default button", "cancel button", "default answer", "hidden answer", "with icon",
          "giving up after"},
         {"hidden answer"},
         {"note", "caution", "stop"}},
        {{"display", "alert"},
         D::kRequired,
         {"message", "as", "buttons", "default button", "cancel button", "giving up after"},
         {},
         {"critical", "informational", "warning"}},
        {{"display", "notification"}, D::kOptional, {"with title", "subtitle", "sound name"}, {}, {}},
        {{"choose", "from", "list"},
         D::kRequired,
         {"with title", "with prompt", "default items", "ok button name", "cancel button name",
          "multiple selections allowed", "empty selection allowed"},
         {"multiple selections allowed", "empty selection allowed"},
         {}},
        {{"delay"}, D::kOptional, {}, {}, {}},
        {{"round"},
         D::kRequired,
         {"rounding"},
         {},
         {"up", "down", "toward zero", "to nearest", "as taught in school"}},
        {{"ascii", "character"}, D::kRequired, {}, {}, {}},
        {{"ascii", "number"}, D::kRequired, {}, {}, {}},
        {{"character", "id"}, D::kRequired, {}, {}, {}},
        {{"text", "id"}, D::kRequired, {}, {}, {}},
        {{"string", "id"}, D::kRequired, {}, {}, {}},
        {{"current", "date"}, D::kNone, {}, {}, {}},
        {{"system", "attribute"}, D::kOptional, {}, {}, {}},
        {{"run", "script"}, D::kRequired, {"with parameters"}, {}, {}},
        {{"clipboard"}, D::kNone, {}, {}, {}},
        {{"set", "clipboard", "to"}, D::kRequired, {}, {}, {}},
        {{"random", "number"}, D::kOptional, {"from", "to"}, {}, {}},
        {{"open", "for", "access"}, D::kRequired, {}, {"write permission"}, {}},
        {{"close", "access"}, D::kRequired, {}, {}, {}},
        {{"read"},
         D::kRequired,
         {"from", "for", "to", "before", "until", "using delimiter", "using delimiters", "as"},
         {},
         {"text", "string", "unicode text", "list"}},
        {{"write"}, D::kRequired, {"to", "starting at", "for", "as"}, {}, {"eof", "text", "string", "unicode text"}},
        {{"get", "eof"}, D::kRequired, {}, {}, {}},
        {{"set", "eof"}, D::kRequired, {"to"}, {}, {}},
        {{"posix", "file"}, D::kRequired, {}, {}, {}},
        {{"file"}, D::kRequired, {}, {}, {}},
        {{"alias"}, D::kRequired, {}, {}, {}},
        {{"path", "to"},
         D::kRequired,
         {"from"},
         {},
         {"home folder", "temporary items", "desktop folder", "desktop", "documents folder", "downloads folder",
          "music folder", "pictures folder", "movies folder", "applications folder", "user domain", "local domain",
          "system domain"}},
    };
    std::stable_sort(list.begin(), list.end(),
                     [](const CommandSyntax& a, const CommandSyntax& b) { return a.words.size() > b.words.size(); });
    return list;
  }();
  return commands;
}

}  // namespace vantrel::applescript
