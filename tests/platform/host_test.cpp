// The other tests are only as strict as this platform is.
#include "support/host_test.h"

#include "inference/trt/util.h"

namespace velarn::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Gives the tests a runtime and a small valid engine description to load. A refused description
// comes back from Load as a null pointer, with the reason left in the logger. Engines that a test
// holds in a local are destroyed before this fixture's runtime, which is the order the platform
// asks for.
class HostPlatform : public HostTest {
 protected:
  std::unique_ptr<nvinfer1::ICudaEngine> Load(const std::string& text) {
    return std::unique_ptr<nvinfer1::ICudaEngine>(
        runtime->deserializeCudaEngine(text.data(), text.size()));
  }

  // The -1 in shape marks the extent that may vary, and max_shape bounds it at 4.
  const Json engine = R"({"format": "velarn-host-engine/1", "model": "zeros", "bindings": [
      {"name": "a", "input": true, "dtype": "int8", "shape": [-1, 2], "max_shape": [4, 2]}]})"_json;
  std::unique_ptr<nvinfer1::IRuntime> runtime{
      nvinfer1::createInferRuntime(infer::tensorrt::gTrtLogger)};
};

TEST_F(HostPlatform, CopiesOnlyBetweenHostAndDeviceAndOnlyAtSynchronisation) {
  void* device = nullptr;
  cudaStream_t stream = nullptr;
  ASSERT_EQ(cudaMalloc(&device, 4), cudaSuccess);
  ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
  std::int32_t in = 1;
  std::int64_t out = 0;
  EXPECT_NE(cudaMemcpy(&out, &in, 4, cudaMemcpyHostToDevice), cudaSuccess);
  EXPECT_NE(cudaMemcpy(device, &in, 4, cudaMemcpyDeviceToHost), cudaSuccess);
  // Eight bytes do not fit the four-byte device block, so this copy is refused when it is
  // requested.
  EXPECT_NE(cudaMemcpyAsync(&out, device, 8, cudaMemcpyDeviceToHost, stream), cudaSuccess);

  EXPECT_EQ(cudaMemcpyAsync(device, &in, 4, cudaMemcpyHostToDevice, stream), cudaSuccess);
  EXPECT_EQ(cudaMemcpyAsync(&out, device, 4, cudaMemcpyDeviceToHost, stream), cudaSuccess);
  in = 2;
  // Both copies are only queued so far, so out is still 0. The source is read at synchronisation
  // too, which is why the 2 written after the request arrives instead of the 1.
  EXPECT_EQ(out, 0);
  EXPECT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
  EXPECT_EQ(out, 2);
  host::FailNext(host::Step::kSynchronization);
  EXPECT_EQ(cudaStreamSynchronize(stream), 701);  // After 700 or 719 a device would stay dead.

  // The device block, the stream and the fixture's runtime.
  EXPECT_EQ(host::CountLiveResources(), 3);
  // The wrong kind of free fails and leaves the block live, so the proper one below still
  // succeeds.
  EXPECT_NE(cudaFreeHost(device), cudaSuccess);
  EXPECT_EQ(cudaFree(device), cudaSuccess);
  EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
}

TEST_F(HostPlatform, SaysWhyAFileIsNoEngine) {
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"/format", "velarn-host-engine/2", "velarn-host-engine/1"},
      {"/model", "dsvt", "its model"},
      {"/model", "clusters", "clusters needs"},
      {"/bindings/0/dtype", "int64", "dtype of a"},
      {"/bindings/0/shape", {1.5, 2}, "extent of a"},
      {"/bindings/0/shape", std::vector(9, 1), "shape of a"},
      {"/bindings/0/max_shape", {-1, 2}, "max_shape of a"},
      {"/bindings/0/max_shape", {4, 3}, "max_shape of a"},
      {"/bindings/1", engine["bindings"][0], "named a"},
      {"/bindings/1", Json::object(), "'name'"},
  };
  for (const auto& [place, value, reason] : cases) {
    // Each case changes one value of a fresh copy. Index 1 is one past the end of bindings, so
    // those cases append a second binding.
    Json broken = engine;
    broken[Json::json_pointer(place)] = value;
    EXPECT_EQ(Load(broken.dump()), nullptr) << broken;
    EXPECT_THAT(logger->Take(), ElementsAre(HasSubstr(reason)));
  }
  // The explicit length keeps the zero byte from ending the string early.
  EXPECT_EQ(Load({"\xff\0\x01", 3}), nullptr);
  EXPECT_THAT(logger->Take(), ElementsAre(HasSubstr("VELARN_PLATFORM=tensorrt")));
}

TEST_F(HostPlatform, ComplainsWhenARuntimeIsReleasedBeforeItsEngine) {
  const auto loaded = Load(engine.dump());
  // The engine is still held here, and is destroyed only when the test body ends.
  runtime.reset();
  EXPECT_THAT(logger->Take(), ElementsAre(HasSubstr("released before")));
}

}  // namespace
}  // namespace velarn::test
