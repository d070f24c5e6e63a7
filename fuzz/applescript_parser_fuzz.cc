// Feeds arbitrary bytes to the AppleScript lexer and parser. Only parsing:
// compiling would set properties, and a property's value may run a command.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "applescript/parser.h"
#include "base/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  // The script object hands the parser well-formed UTF-8 only.
  if (!vantrel::IsValidUtf8(source)) return 0;
  (void)vantrel::applescript::ParseScript(source);
  return 0;
}
