#include "platform/payload_memory.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The VmFlags of the mapping of ours that holds `address`, from /proc/self/smaps.
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t start = 0, end = 0;
    char dash = 0;
    if (std::istringstream(line) >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
      inside = start <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line;
    }
  }
  return "";
}

TEST(ReserveForPayload, KeepsTheBytesAndAsksForHugePagesForLargeRoomOnly) {
  std::string large = "kept";
  ReserveForPayload(large, size_t{8} << 20);
  EXPECT_EQ(large, "kept");
  EXPECT_GE(large.capacity(), size_t{8} << 20);
  std::string small = "kept too";
  ReserveForPayload(small, 4096);
  EXPECT_EQ(small, "kept too");
  EXPECT_GE(small.capacity(), 4096u);
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no transparent huge pages";
  EXPECT_NE(MappingFlags(large.data() + (size_t{4} << 20)).find(" hg"), std::string::npos);
  EXPECT_EQ(MappingFlags(small.data()).find(" hg"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
