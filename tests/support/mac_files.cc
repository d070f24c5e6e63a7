#include "support/mac_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "base/big_endian.h"
#include "support/test_support.h"

namespace vantrel::test {

namespace be = big_endian;

std::string FinderInfoBytes(const std::string& type, const std::string& creator, std::uint16_t flags) {
  std::string bytes = type + creator;
  be::Put16(bytes, flags);
  bytes.resize(32, '\0');
  return bytes;
}

std::string BlankFork() {
  std::string fork(286, '\0');
  const std::string header("\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x1e", 16);
  fork.replace(0, 16, header);
  fork.replace(16, 46, "This resource fork intentionally left blank   ");
  fork.replace(256, 16, header);
  fork.replace(256 + 24, 6, std::string("\x00\x1c\x00\x1e\xff\xff", 6));
  return fork;
}

std::string ResourceForkBytes(const std::vector<FixtureResource>& resources) {
  std::string data;
  std::vector<std::uint32_t> data_offsets;
  for (const auto& r : resources) {
    data_offsets.push_back(static_cast<std::uint32_t>(data.size()));
    be::Put32(data, static_cast<std::uint32_t>(r.data.size()));
    data += r.data;
  }
  std::vector<std::string> types;
  for (const auto& r : resources) {
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  }
  std::string type_list, references, names;
  be::Put16(type_list, static_cast<std::uint16_t>(types.size() - 1));
  const std::size_t references_at = 2 + 8 * types.size();
  for (const auto& type : types) {
    std::uint16_t count = 0;
    const std::size_t first = references.size();
    for (std::size_t i = 0; i < resources.size(); ++i) {
      if (resources[i].type != type) continue;
      ++count;
      be::Put16(references, static_cast<std::uint16_t>(resources[i].id));
      if (resources[i].name) {
        be::Put16(references, static_cast<std::uint16_t>(names.size()));
        names += static_cast<char>(resources[i].name->size());
        names += *resources[i].name;
      } else {
        be::Put16(references, 0xFFFF);
      }
      be::Put32(references, data_offsets[i]);  // attributes 0, then the 24-bit offset
      be::Put32(references, 0);
    }
    type_list += type;
    be::Put16(type_list, static_cast<std::uint16_t>(count - 1));
    be::Put16(type_list, static_cast<std::uint16_t>(references_at + first));
  }
  std::string map(22, '\0');
  be::Put16(map, 0);
  be::Put16(map, 28);
  be::Put16(map, static_cast<std::uint16_t>(28 + type_list.size() + references.size()));
  map += type_list + references + names;
  std::string fork;
  be::Put32(fork, 256);
  be::Put32(fork, static_cast<std::uint32_t>(256 + data.size()));
  be::Put32(fork, static_cast<std::uint32_t>(data.size()));
  be::Put32(fork, static_cast<std::uint32_t>(map.size()));
  fork.resize(256, '\0');
  return fork + data + map;
}

std::string AppleDoubleBytes(const std::string& filler, const std::vector<FixtureEntry>& entries, std::string body) {
  std::string header;
  be::Put32(header, 0x00051607);
  be::Put32(header, 0x00020000);
  header += filler;
  be::Put16(header, static_cast<std::uint16_t>(entries.size()));
  for (const auto& e : entries) {
    be::Put32(header, e.id);
    be::Put32(header, e.offset);
    be::Put32(header, e.length);
  }
  if (body.size() < header.size()) body.resize(header.size(), '\0');
  body.replace(0, header.size(), header);
  return body;
}

std::string FinderInfoWithAttribute(std::uint32_t entry_offset, const std::string& finder_info,
                                    const std::string& attribute_name, const std::string& attribute_value) {
  const std::string name = attribute_name + '\0';
  const std::uint32_t entries_at = entry_offset + 70;
  const std::uint32_t entry_size = static_cast<std::uint32_t>((11 + name.size() + 3) & ~std::size_t{3});
  const std::uint32_t data_start = entries_at + entry_size;
  const std::uint32_t total = data_start + static_cast<std::uint32_t>(attribute_value.size());
  std::string block = finder_info + std::string(2, '\0') + "ATTR";
  be::Put32(block, 0);  // debug tag
  be::Put32(block, total);
  be::Put32(block, data_start);
  be::Put32(block, static_cast<std::uint32_t>(attribute_value.size()));
  block += std::string(12, '\0');
  be::Put16(block, 0);  // flags
  be::Put16(block, 1);  // one attribute
  be::Put32(block, data_start);
  be::Put32(block, static_cast<std::uint32_t>(attribute_value.size()));
  be::Put16(block, 0);
  be::Put8(block, static_cast<std::uint8_t>(name.size()));
  block += name;
  block.resize(data_start - entry_offset, '\0');
  return block + attribute_value;
}

std::string KernelSidecar(const std::string& finder_info, const std::string& attribute_name,
                          const std::string& attribute_value, const std::string& fork) {
  const std::uint32_t fork_at = 4096 - 286;
  std::string body(50, '\0');
  body += FinderInfoWithAttribute(50, finder_info, attribute_name, attribute_value);
  // The kernel's total_size is the fork's offset: the free space belongs to the block.
  be::Set32(body, 84 + 8, fork_at);
  body.resize(fork_at, '\0');
  body += fork;
  return AppleDoubleBytes("Mac OS X        ", {{9, 50, fork_at - 50}, {2, fork_at, static_cast<std::uint32_t>(fork.size())}},
                          body);
}

namespace {

void PutTag(std::string& out, std::int16_t tag, const std::string& data) {
  be::Put16(out, static_cast<std::uint16_t>(tag));
  be::Put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
  if (data.size() % 2 != 0) out += '\0';
}

std::string Utf16Name(const std::string& ascii) {
  std::string out;
  be::Put16(out, static_cast<std::uint16_t>(ascii.size()));
  for (const char c : ascii) be::Put16(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string PascalString(const std::string& text, std::size_t width) {
  std::string out(1, static_cast<char>(text.size()));
  out += text;
  out.resize(width, '\0');
  return out;
}

}  // namespace

// A record as the Mac's Alias Manager lays out version 2: the fixed part,
// then parent name, folder ID chain, HFS path, Unicode names and POSIX paths.
std::string MacVersion2Record(const std::string& path_on_volume, const std::string& volume_path) {
  std::string record;
  be::Put32(record, 0);
  be::Put16(record, 0);
  be::Put16(record, 2);
  be::Put16(record, 0);
  record += PascalString("Macintosh HD", 28);
  be::Put32(record, 0xC5E1A2B3);
  record += "H+";
  be::Put16(record, 0);
  be::Put32(record, 0x0001F3A2);
  record += PascalString("doc.txt", 64);
  be::Put32(record, 0x0001F3B0);
  be::Put32(record, 0xD0000000);
  record += "TEXTttxt";
  be::Put16(record, 0xFFFF);
  be::Put16(record, 0xFFFF);
  be::Put32(record, 0x00000100);
  be::Put16(record, 0);
  record.resize(150, '\0');
  PutTag(record, 0, "me");
  PutTag(record, 1, std::string("\x00\x01\xF3\xA2\x00\x00\x01\x10", 8));
  PutTag(record, 2, "Macintosh HD:Users:me:doc.txt");
  PutTag(record, 14, Utf16Name("doc.txt"));
  PutTag(record, 15, Utf16Name("Macintosh HD"));
  PutTag(record, 18, path_on_volume);
  PutTag(record, 19, volume_path);
  PutTag(record, -1, "");
  be::Set16(record, 4, static_cast<std::uint16_t>(record.size()));
  return record;
}

std::string MacVersion3Record() {
  std::string record;
  be::Put32(record, 0);
  be::Put16(record, 0);
  be::Put16(record, 3);
  be::Put16(record, 1);  // a folder
  record += std::string("\x00\x00\xC5\xE1\xA2\xB3\x00\x00", 8);
  record += std::string("H+\0\0", 4);
  be::Put16(record, 0);
  be::Put32(record, 0x0001F3A2);
  be::Put32(record, 0x0001F3B0);
  record += std::string(8, '\0');
  be::Put32(record, 0);
  record.resize(58, '\0');
  PutTag(record, 14, Utf16Name("Scripts"));
  PutTag(record, 15, Utf16Name("Data"));
  PutTag(record, 18, "/Users/me/Scripts");
  PutTag(record, 19, "/Volumes/Data");
  PutTag(record, -1, "");
  be::Set16(record, 4, static_cast<std::uint16_t>(record.size()));
  return record;
}

namespace {

// RunProcess takes a path, not a name to look up.
std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

std::uint64_t NumberField(const std::string& json, const std::string& key) {
  std::smatch match;
  const std::regex pattern("\"" + key + "\": (\\d+)");
  return std::regex_search(json, match, pattern) ? std::stoull(match[1]) : 0;
}

// lsar writes every byte of a binary value as \u00XX.
std::string DecodeJsonString(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 4), nullptr, 16));
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

LsarReport Lsar(const std::string& sidecar_path) {
  LsarReport report;
  const ProcessResult result = RunProcess({ProgramOnPath("lsar"), "-j", sidecar_path});
  report.raw = result.out + result.err;
  if (result.exit_status != 0 || result.out.find("\"XADIsResourceFork\"") == std::string::npos) return report;
  report.ok = true;
  report.type = static_cast<std::uint32_t>(NumberField(result.out, "XADFileType"));
  report.creator = static_cast<std::uint32_t>(NumberField(result.out, "XADFileCreator"));
  report.finder_flags = static_cast<std::uint32_t>(NumberField(result.out, "XADFinderFlags"));
  report.fork_size = NumberField(result.out, "XADFileSize");
  const std::regex attribute("\"([^\"]+)\": \"((?:\\\\u[0-9a-fA-F]{4}|[^\"\\\\])*)\"");
  const std::size_t block = result.out.find("\"XADExtendedAttributes\"");
  if (block != std::string::npos) {
    const std::string attributes = result.out.substr(block, result.out.find('}', block) - block);
    for (auto it = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); it != std::sregex_iterator();
         ++it) {
      if ((*it)[1] != "com.apple.FinderInfo") report.extended_attributes[(*it)[1]] = DecodeJsonString((*it)[2]);
    }
  }
  return report;
}

std::optional<std::string> ExiftoolResourceListing(const std::string& sidecar_path) {
  const std::string exiftool = ProgramOnPath("exiftool");
  if (exiftool.empty()) return std::nullopt;
  const ProcessResult result = RunProcess({exiftool, "-v2", sidecar_path});
  const std::size_t at = result.out.find("[RSRC directory");
  return at == std::string::npos ? std::string() : result.out.substr(at);
}

}  // namespace vantrel::test
