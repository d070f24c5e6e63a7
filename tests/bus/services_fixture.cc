#include "bus/services_fixture.h"

#include <fstream>
#include <sstream>

#include "bus/bus_name.h"
#include "platform/sd_bus_handles.h"

namespace vantrel::test {
namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string TypesXml(const char* key, Types types) {
  switch (types) {
    case Types::kAbsent: return "";
    case Types::kString: return std::string("<key>") + key + "</key><array><string>NSStringPboardType</string></array>";
    case Types::kEmptyArray: return std::string("<key>") + key + "</key><array/>";
  }
  return "";
}

std::string EntryXml(const std::string& title, const std::string& user_data, const ServiceSpec& setup) {
  return "<dict><key>NSMenuItem</key><dict><key>default</key><string>" + Escaped(title) +
         "</string></dict><key>NSMessage</key><string>doServiceWork</string><key>NSPortName</key><string>" +
         Escaped(setup.port_name) + "</string><key>NSUserData</key><string>" + Escaped(user_data) + "</string>" +
         TypesXml("NSSendTypes", setup.send_types) + TypesXml("NSReturnTypes", setup.return_types) +
         setup.more_entry_xml + "</dict>\n";
}

}  // namespace

ServiceSpec NamedSpec(const std::string& name, const std::string& port_name, const std::string& script) {
  ServiceSpec setup;
  setup.name = setup.title = setup.executable_name = name;
  setup.port_name = port_name;
  setup.script = script;
  return setup;
}

std::string ServiceInfoPlist(const ServiceSpec& setup) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>NSServices</key><array>\n";
  xml += EntryXml(setup.title, setup.script_name, setup);
  for (const auto& [title, user_data] : setup.more_entries) xml += EntryXml(title, user_data, setup);
  xml += "</array>\n<key>ServiceSkeletonPortName</key><string>" + Escaped(setup.port_name) +
         "</string>\n<key>ServiceSkeletonSuitableExecutableName</key><string>" + Escaped(setup.executable_name) +
         "</string>\n" + setup.more_info_xml + "</dict>\n</plist>\n";
  return xml;
}

std::string BusctlReply(const std::map<std::string, std::string>& pasteboard, bool failed, const std::string& error) {
  std::ostringstream out;
  out << "a{say}bs " << pasteboard.size();
  for (const auto& [type, bytes] : pasteboard) {
    out << " \"" << type << "\" " << bytes.size();
    for (const char c : bytes) out << ' ' << static_cast<int>(static_cast<unsigned char>(c));
  }
  std::string escaped;  // busctl escapes quotes and backslashes in strings
  for (const char c : error) {
    if (c == '\'' || c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  out << (failed ? " true" : " false") << " \"" << escaped << "\"\n";
  return out.str();
}

RunOptions ServicesTest::Options(const std::optional<std::string>& input) const {
  RunOptions options;
  options.set_environment = bus_.environment();
  options.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  options.input = input;
  return options;
}

std::string ServicesTest::Install(const ServiceSpec& setup, const std::optional<std::string>& folder) {
  const std::string bundle = MakeServiceBundle(folder.value_or(bus_.ServiceFolder()), setup.name, ServiceInfoPlist(setup));
  WriteFile(bundle + "/Contents/Resources/" + setup.script_name, setup.script, 0755);
  for (const auto& [name, content] : setup.more_scripts) WriteFile(bundle + "/Contents/Resources/" + name, content, 0755);
  return bundle;
}

ProcessResult ServicesTest::Register(const std::string& bundle) {
  return RunProcess({BundleExecutable(bundle), "-VANTREL_REGISTER_SERVICE"}, Options());
}

ProcessResult ServicesTest::Vantrel(const std::vector<std::string>& arguments, const std::optional<std::string>& input) {
  std::vector<std::string> argv = {std::string(VANTREL_BIN_DIR) + "/vantrel"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, Options(input));
}

ProcessResult ServicesTest::BusctlPerform(const std::string& port_name, const std::string& title,
                                          const std::map<std::string, std::string>& pasteboard) {
  std::vector<std::string> argv = {"/usr/bin/busctl", "--user",    "call",   BusNameForPortName(port_name),
                                   kServiceObjectPath, kServiceInterface, "Perform", "sa{say}",
                                   title,              std::to_string(pasteboard.size())};
  for (const auto& [type, bytes] : pasteboard) {
    argv.push_back(type);
    argv.push_back(std::to_string(bytes.size()));
    for (const char c : bytes) argv.push_back(std::to_string(static_cast<unsigned char>(c)));
  }
  return RunProcess(argv, Options());
}

std::optional<pid_t> ServicesTest::OwnerOf(const std::string& port_name) {
  sd_bus* raw = nullptr;
  if (sd_bus_open_user(&raw) < 0) return std::nullopt;
  const SdBus bus(raw);
  sd_bus_creds* raw_creds = nullptr;
  if (sd_bus_get_name_creds(bus.get(), BusNameForPortName(port_name).c_str(), SD_BUS_CREDS_PID, &raw_creds) < 0) {
    return std::nullopt;
  }
  const SdBusCreds creds(raw_creds);
  pid_t pid = 0;
  if (sd_bus_creds_get_pid(creds.get(), &pid) < 0) return std::nullopt;
  return pid;
}

std::vector<std::string> ServicesTest::LogLinesOf(pid_t pid) {
  std::vector<std::string> lines;
  std::istringstream log(ReadFile(bus_.LogPath()));
  const std::string mark = "[" + std::to_string(pid) + ":";
  for (std::string line; std::getline(log, line);) {
    if (line.find(mark) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace vantrel::test
