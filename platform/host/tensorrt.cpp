/*
 * Implements TensorRT's runtime, engine and context interfaces on the shared host State.
 * createInferRuntime_INTERNAL makes a Runtime, which parses bytes into an Engine, which makes
 * Contexts; a context keeps the current shapes and queues an Inference on a stream. An engine and
 * its contexts share one parsed file, and each holds its maker's token, so that a release in the
 * wrong order is noticed. Planned failures are counted in State, whose lock must be dropped before
 * an Object is built or destroyed.
 */
#include <NvInfer.h>
#include <NvInferPlugin.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine_file.h"
#include "inference.h"
#include "state.h"

namespace velarn::host {
namespace {

using nvinfer1::Dims;
using nvinfer1::ILogger;

/// What runtime, engine and context share: a logger, and the rule that none may be released before
/// the objects that it made.
class Object {
 public:
  // `maker` is the token of the object that creates this one; it stays null for a Runtime.
  explicit Object(ILogger& logger, std::shared_ptr<const bool> maker = nullptr)
      : logger(logger), maker(std::move(maker)) {
    ++LockedState()->tensorrt_objects;
  }
  ~Object() {
    // The object's own reference counts as 1, so an engine with one live context sees 2. This only
    // logs, and destruction goes on. The logger must therefore outlive the object.
    if (token.use_count() > 1) Fail("an object was released before one that it made");
    --LockedState()->tensorrt_objects;
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

 protected:
  bool Fail(const std::string& message) const {
    logger.log(ILogger::Severity::kERROR, message.c_str());
    return false;
  }

  ILogger& logger;
  /// Held by the objects that this one made.
  const std::shared_ptr<const bool> token = std::make_shared<const bool>();

 private:
  std::shared_ptr<const bool> maker;
};

class Context final : public nvinfer1::IExecutionContext, Object {
 public:
  Context(ILogger& logger, std::shared_ptr<const bool> engine,
          std::shared_ptr<const EngineFile> engine_file)
      : Object(logger, std::move(engine)), file(std::move(engine_file)) {
    // Neither model sizes an output by its inputs, so a dynamic output is always at its largest.
    for (const Binding& binding : file->bindings) {
      shapes.push_back(binding.is_input ? binding.shape : binding.max_shape);
    }
  }

  bool setBindingDimensions(std::int32_t index, Dims dims) noexcept override {
    if (!Exists(index) || !file->bindings[index].is_input) {
      return Fail("binding " + std::to_string(index) + " is not an input");
    }
    if (!Accepts(file->bindings[index], dims.d, dims.nbDims)) {
      return Fail("the dimensions of " + file->bindings[index].name +
                  " have another rank or fixed extent than its shape, or exceed its max_shape");
    }
    shapes[index].assign(dims.d, dims.d + dims.nbDims);
    return true;
  }

  Dims getBindingDimensions(std::int32_t index) const noexcept override {
    // A wrong index returns before Fails is called, so it does not use up a planned success.
    if (!Exists(index) || LockedState()->Fails(Step::kDimensionQuery)) return {-1, {}};
    Dims dims{static_cast<std::int32_t>(shapes[index].size()), {}};
    std::copy(shapes[index].begin(), shapes[index].end(), dims.d);
    return dims;
  }

  bool enqueueV2(void* const* bindings, cudaStream_t stream, cudaEvent_t*) noexcept override {
    for (const int index : file->inputs) {
      // An input starts with the shape from the file, so a dynamic one has to pass through
      // setBindingDimensions before it gets past this check.
      if (!Accepts(file->bindings[index], shapes[index].data(), shapes[index].size())) {
        return Fail("the dynamic input " + file->bindings[index].name + " has no dimensions");
      }
    }
    const Inference inference{file, shapes, {bindings, bindings + shapes.size()}};
    // Taken after the checks, so that Fail above calls the logger without the lock.
    const LockedState state;
    // The lambda copies `inference` but only refers to the state. That is the global one, which
    // outlives this lock, and queued work runs with the state locked.
    const auto run = [inference, &device = *state] { return inference.Run(device); };
    // Fails comes first, so a planned failure queues nothing. A stream that the state does not
    // know also gives false.
    return !state->Fails(Step::kEnqueue) && state->Queue(stream, run) == cudaSuccess;
  }

 private:
  bool Exists(int index) const { return index >= 0 && index < static_cast<int>(shapes.size()); }

  std::shared_ptr<const EngineFile> file;
  std::vector<Shape> shapes;
};

class Engine final : public nvinfer1::ICudaEngine, Object {
 public:
  Engine(ILogger& logger, std::shared_ptr<const bool> runtime, EngineFile engine_file)
      : Object(logger, std::move(runtime)),
        file(std::make_shared<EngineFile>(std::move(engine_file))) {}

  nvinfer1::IExecutionContext* createExecutionContext() noexcept override {
    // The temporary lock ends with this condition. Held any longer, it would deadlock with the one
    // that Object's constructor takes below.
    if (LockedState()->Fails(Step::kContextCreation)) return nullptr;
    return std::make_unique<Context>(logger, token, file).release();
  }

  std::int32_t getNbBindings() const noexcept override {
    return static_cast<std::int32_t>(file->bindings.size());
  }
  // The text belongs to the shared file, so the pointer holds as long as the engine or one of its
  // contexts lives. The index must be below getNbBindings().
  const char* getBindingName(std::int32_t index) const noexcept override {
    return file->bindings[index].name.c_str();
  }
  bool bindingIsInput(std::int32_t index) const noexcept override {
    return file->bindings[index].is_input;
  }
  nvinfer1::DataType getBindingDataType(std::int32_t index) const noexcept override {
    return file->bindings[index].dtype;
  }

 private:
  std::shared_ptr<const EngineFile> file;
};

class Runtime final : public nvinfer1::IRuntime, Object {
 public:
  explicit Runtime(ILogger& logger) : Object(logger) {}

  nvinfer1::ICudaEngine* deserializeCudaEngine(const void* bytes,
                                               std::size_t size) noexcept override {
    try {
      EngineFile file = ParseEngineFile({static_cast<const char*>(bytes), size});
      return std::make_unique<Engine>(logger, token, std::move(file)).release();
    } catch (const std::exception& error) {
      // The method is noexcept, so a parse error has to end here, as a log line and a null result.
      Fail(std::string("the file is not an engine of the host platform: ") + error.what());
      return nullptr;
    }
  }
};

}  // namespace
}  // namespace velarn::host

void* createInferRuntime_INTERNAL(void* logger, std::int32_t /*version*/) noexcept {
  using namespace velarn::host;
  if (LockedState()->Fails(Step::kRuntimeCreation)) return nullptr;
  // The conversion to IRuntime must come before the one to void*: the caller casts the void*
  // straight back to IRuntime*, and Runtime has a second base.
  std::unique_ptr<nvinfer1::IRuntime> runtime =
      std::make_unique<Runtime>(*static_cast<nvinfer1::ILogger*>(logger));
  return runtime.release();
}

bool initLibNvInferPlugins(void* /*logger*/, const char* /*plugin_namespace*/) { return true; }
