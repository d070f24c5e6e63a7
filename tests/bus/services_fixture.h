// What the Services tests share: a bus of their own, service bundles installed
// in its user's service folder, and the programs that talk to them.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bus/private_bus.h"
#include "support/test_support.h"

namespace vantrel::test {

// How an entry declares NSSendTypes or NSReturnTypes.
enum class Types { kAbsent, kString, kEmptyArray };

struct ServiceSpec {
  std::string name = "Sample";  // the bundle is <name>.service
  std::string executable_name = "Sample";  // the process is "<executable_name>Service"
  std::string title = "Sample";
  std::string port_name = "sample";
  std::string script_name = "script.sh";  // NSUserData, and the file in Resources
  std::string script = "#!/bin/sh\ncat\n";
  Types send_types = Types::kString;
  Types return_types = Types::kString;
  // Further entries (title, NSUserData) after the first, in the same bundle.
  std::vector<std::pair<std::string, std::string>> more_entries;
  std::map<std::string, std::string> more_scripts;  // file name -> content
  std::string more_info_xml;   // further keys of the Info.plist's root dictionary
  std::string more_entry_xml;  // further keys of each entry (NSTimeout)
};

// A service whose bundle, title and process-name stem are all `name`.
ServiceSpec NamedSpec(const std::string& name, const std::string& port_name,
                      const std::string& script = "#!/bin/sh\ncat\n");

// The Info.plist of `setup`: its entries and the system's own two keys.
std::string ServiceInfoPlist(const ServiceSpec& setup);

// The bus's answer to Perform as `busctl call` prints it.
std::string BusctlReply(const std::map<std::string, std::string>& pasteboard, bool failed, const std::string& error);

class ServicesTest : public testing::Test {
 protected:
  explicit ServicesTest(PrivateBusOptions options = {}) : bus_(dir_.path(), options) {}

  // Installs the bundle into `folder` (default: the user's service folder).
  std::string Install(const ServiceSpec& setup, const std::optional<std::string>& folder = std::nullopt);
  // Runs the bundle's executable in register mode.
  ProcessResult Register(const std::string& bundle);
  // Runs build/bin/vantrel with `arguments` under this bus.
  ProcessResult Vantrel(const std::vector<std::string>& arguments, const std::optional<std::string>& input = std::nullopt);
  // `busctl --user call` of Perform on the service at `port_name`; each
  // pasteboard value goes as its bytes.
  ProcessResult BusctlPerform(const std::string& port_name, const std::string& title,
                              const std::map<std::string, std::string>& pasteboard);
  // The process that owns the service's bus name now, if any.
  std::optional<pid_t> OwnerOf(const std::string& port_name);
  // The log lines of process `pid` in the bus's log (what the services it
  // started wrote to standard error), process part included.
  std::vector<std::string> LogLinesOf(pid_t pid);
  RunOptions Options(const std::optional<std::string>& input = std::nullopt) const;

  TempDir dir_;
  PrivateBus bus_;
};

}  // namespace vantrel::test
