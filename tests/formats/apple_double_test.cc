// The AppleDouble codec on its own; sidecars beside real files are tested
// with the platform's file operations.
#include "formats/apple_double.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/mac_files.h"

namespace vantrel {
namespace {

using test::AppleDoubleBytes;
using test::FinderInfoBytes;

TEST(AppleDouble, BlankOrEmptyForkMeansNoFork) {
  for (const std::string& fork : {test::BlankFork(), std::string()}) {
    const auto sidecar = AppleDouble::Parse(AppleDoubleBytes(
        "Mac OS X        ", {{9, 50, 32}, {2, 82, static_cast<std::uint32_t>(fork.size())}},
        std::string(50, '\0') + FinderInfoBytes("osas", "ToyS", 0x0100) + fork));
    ASSERT_TRUE(sidecar);
    EXPECT_FALSE(sidecar->resource_fork()) << fork.size();
  }
}

}  // namespace
}  // namespace vantrel
