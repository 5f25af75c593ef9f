/*
 * Follows a buffer's host and device halves through Sync and Resize, then breaks one allocation at
 * a time. Sync copies only the elements in use, in the direction that to_host gives. After a
 * failed growth the size is 0, and a new Resize makes the buffer usable again.
 */
#include "inference/trt/synced_buffer.h"

#include "support/host_test.h"

namespace velarn::test {
namespace {

using infer::CudaSyncedBufferPinned;
using infer::DType;
using SyncedBuffer = HostTest;

TEST_F(SyncedBuffer, CopiesTheElementsInUseAndGrowsOnlyWhenItMust) {
  CudaSyncedBufferPinned buffer(3, infer::kDTypeByName.at("I8"));
  EXPECT_EQ(buffer.ByteSize(), 24U);
  EXPECT_EQ(buffer.Data(), buffer.DeviceData());
  auto* values = static_cast<std::int64_t*>(buffer.HostData());
  std::fill_n(values, 3, -1);
  ASSERT_EQ(buffer.Sync(/*to_host=*/false, /*async=*/false, nullptr), cudaSuccess);

  buffer.Resize(2);
  // Two elements are in use, so the copy back restores two -1s and leaves the third 7 alone.
  std::fill_n(values, 3, 7);
  ASSERT_EQ(buffer.Sync(/*to_host=*/true, /*async=*/false, nullptr), cudaSuccess);
  EXPECT_THAT(std::vector(values, values + 3), testing::ElementsAre(-1, -1, 7));

  buffer.Resize(3);
  EXPECT_EQ(buffer.HostData(), values);
  buffer.Resize(100);
  EXPECT_EQ(buffer.Capacity(), 100U);
  EXPECT_EQ(buffer.Sync(/*to_host=*/true, /*async=*/false, nullptr), cudaSuccess);
}

TEST_F(SyncedBuffer, StaysUsableWhenEitherHalfCannotGrow) {
  for (const int successes : {0, 1}) {
    CudaSyncedBufferPinned buffer(4, DType::INT8);
    host::FailNext(host::Step::kAllocation, successes);
    EXPECT_THROW(buffer.Resize(8), std::bad_alloc);
    EXPECT_EQ(buffer.Size(), 0U);
    buffer.Resize(4);
    EXPECT_EQ(buffer.Sync(/*to_host=*/true, /*async=*/false, nullptr), cudaSuccess);
  }
  // With a 64-bit size_t the count is 2^62 + 1; at four bytes each that is 2^64 + 4, which would
  // wrap to 4 bytes.
  EXPECT_THROW(CudaSyncedBufferPinned(SIZE_MAX / 4 + 2, DType::FLOAT32), std::bad_alloc);
}

}  // namespace
}  // namespace velarn::test
