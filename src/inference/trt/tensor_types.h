#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velarn::infer {

/// 0 to 4 are the numbers of nvinfer1::DataType.
enum class DType : std::int32_t { FLOAT32, FLOAT16, INT8, INT32, BOOL, INT64 };

/// The digit of a short name counts bytes, not bits.
const std::map<std::string, DType> kDTypeByName = {
    {"float32", DType::FLOAT32}, {"F4", DType::FLOAT32},  {"float16", DType::FLOAT16},
    {"F2", DType::FLOAT16},      {"int8", DType::INT8},   {"I1", DType::INT8},
    {"int32", DType::INT32},     {"I4", DType::INT32},    {"bool", DType::BOOL},
    {"B", DType::BOOL},          {"int64", DType::INT64}, {"I8", DType::INT64}};

const std::map<DType, int> kDTypeSize = {{DType::FLOAT32, 4}, {DType::FLOAT16, 2},
                                         {DType::INT8, 1},    {DType::INT32, 4},
                                         {DType::BOOL, 1},    {DType::INT64, 8}};

const std::map<DType, std::string> kDTypeName = {
    {DType::FLOAT32, "float32"}, {DType::FLOAT16, "float16"}, {DType::INT8, "int8"},
    {DType::INT32, "int32"},     {DType::BOOL, "bool"},       {DType::INT64, "int64"}};

inline constexpr std::size_t kMaxDims = 8;

struct TensorInfo {
  std::size_t nb_dims = 0;
  /// Only the first `nb_dims` count. -1 stands for a dynamic extent that has not been set.
  std::array<std::int32_t, kMaxDims> dims{};
  DType dtype = DType::FLOAT32;

  /// The product of the extents, which may be negative. Nothing when the bytes of that many
  /// elements cannot be counted in 64 bits.
  std::optional<std::int64_t> ElementCount() const {
    const std::int64_t element_size = kDTypeSize.at(dtype);
    std::int64_t bytes = element_size;
    for (std::size_t i = 0; i < nb_dims; ++i) {
      if (__builtin_mul_overflow(bytes, dims[i], &bytes)) return std::nullopt;
    }
    return bytes / element_size;
  }

  /// "[40000, 32, 4, ]"
  std::string ShapeText() const {
    std::string text = "[";
    for (std::size_t i = 0; i < nb_dims; ++i) text += std::to_string(dims[i]) + ", ";
    return text + "]";
  }

  bool operator==(const TensorInfo& other) const {
    return dtype == other.dtype && nb_dims == other.nb_dims &&
           std::equal(dims.begin(), dims.begin() + nb_dims, other.dims.begin());
  }
  bool operator!=(const TensorInfo& other) const { return !(*this == other); }
};

}  // namespace velarn::infer
