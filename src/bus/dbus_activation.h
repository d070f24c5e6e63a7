// Bus activation files: how dbus-daemon learns to start a service on demand.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// The per-user folder dbus-daemon reads activation files from, by the
// daemon's own rule: $XDG_DATA_HOME/dbus-1/services, or where XDG_DATA_HOME is
// unset (or empty, or relative), .local/share/dbus-1/services under the home
// folder of the password database (the daemon never looks at $HOME).
std::string UserActivationFolder();

// The Exec= value that dbus-daemon reads back as exactly `program`, with no
// arguments: single-quoted for its shell-like splitting, then escaped for its
// key-file reader, which drops a file holding any other backslash sequence.
std::string ActivationExecValue(const std::string& program);

// The program an activation file's text starts, read back from an Exec= line
// of the form ActivationExecValue writes, or a bare path; nullopt for any
// other.
std::optional<std::string> ActivationProgram(const std::string& file_text);

// The program the activation file for `bus_name` in `folder` starts; nullopt
// where there is no such file or it is not in our form.
std::optional<std::string> ActivationProgramFor(const std::string& folder, const std::string& bus_name);

// The activation file's name for `bus_name`: "<bus name>.service", or where
// that would pass the 255 bytes of a file name, the bus name's start, "_" and
// its FNV-1a hash (the daemon goes by the Name= line, not the file name).
std::string ActivationFileName(const std::string& bus_name);

struct ActivationEntry {
  std::string bus_name;
  std::string program;
};

// Makes `folder` (created if missing) hold the activation file of each entry,
// and removes those files of ours (named after our bus-name prefix) whose
// program no longer exists. Nothing else is removed: the folder serves every
// data folder the user has, and this process may have been started with
// others than the user's (the bus starts services with its own environment).
// Files already right are left alone, so the daemon sees no change. An
// entry whose file cannot be written is logged and skipped, the others
// written all the same.
struct ActivationSync {
  // False only when the folder itself could not be made, read or cleared of
  // files that are no longer wanted.
  bool complete = true;
  // A file was written or removed, which the bus learns of when it reloads.
  bool changed = false;
  // The bus names whose file could not be written.
  std::set<std::string> skipped;
};
ActivationSync SyncActivationFiles(const std::string& folder, const std::vector<ActivationEntry>& entries);

}  // namespace vantrel
