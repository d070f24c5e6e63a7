#include "platform/payload_buffer.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(PayloadBuffer, HoldsWhatIsWrittenOnAHugePageBoundaryAndMovesOwnership) {
  constexpr size_t kCapacity = (size_t{5} << 20) + 3;  // not a whole number of huge pages
  std::optional<PayloadBuffer> buffer = PayloadBuffer::Make(kCapacity);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data()) % (2 << 20), 0u);
  EXPECT_EQ(buffer->capacity(), kCapacity);
  EXPECT_EQ(buffer->size(), 0u);
  EXPECT_EQ(buffer->data()[kCapacity - 1], 0) << "fresh room reads as zeros";
  buffer->data()[0] = 'a';
  buffer->data()[kCapacity - 1] = 'z';
  buffer->set_size(kCapacity);

  PayloadBuffer moved = std::move(*buffer);
  EXPECT_EQ(buffer->data(), nullptr);
  EXPECT_EQ(buffer->size(), 0u);
  ASSERT_EQ(moved.view().size(), kCapacity);
  EXPECT_EQ(moved.view().front(), 'a');
  EXPECT_EQ(moved.view().back(), 'z');
}

}  // namespace
}  // namespace vantrel
