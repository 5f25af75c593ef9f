#pragma once

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/log_message.h"

namespace velarn {

/// Truncates toward zero. A number that no int holds becomes the nearest int, so that the checks
/// on it fail; wrapped around, it could pass them.
inline int ToInt(const nlohmann::json& value) {
  if (!value.is_number()) return value.get<int>();
  return static_cast<int>(std::clamp<double>(value.get<double>(), INT_MIN, INT_MAX));
}

namespace detail {

template <typename T>
void Convert(const nlohmann::json& value, T& out) {
  value.get_to(out);
}

inline void Convert(const nlohmann::json& value, int& out) { out = ToInt(value); }

template <typename T>
void Convert(const nlohmann::json& value, std::vector<T>& out) {
  for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
    Convert(element, out.emplace_back());
  }
}

inline bool RequireKey(const nlohmann::json& node, const std::string& key) {
  if (node.contains(key)) return true;
  SDK_LOG(ERROR) << "[Detector] Invalid config file: missing key " << key;
  return false;
}

}  // namespace detail

/// Reads `node[key]` into `out`. When the key is missing or its value does not convert, logs which
/// of the two it is, leaves `out` as it was and returns false.
template <typename T>
bool GetParam(const nlohmann::json& node, const std::string& key, T& out) {
  if (!detail::RequireKey(node, key)) return false;
  try {
    T value{};
    detail::Convert(node[key], value);
    out = std::move(value);
    return true;
  } catch (...) {
    SDK_LOG(ERROR) << "[Detector] Invalid config file: " << key << " failed to parse correctly";
    return false;
  }
}

/// `object[key]`, or null after GetParam's line for a missing key. Unlike GetParam it raises
/// type_error 305 when `object` is another kind of value.
inline const nlohmann::json* FindMember(const nlohmann::json& object, const std::string& key) {
  if (object.is_object() && !detail::RequireKey(object, key)) return nullptr;
  return &object[key];
}

}  // namespace velarn
