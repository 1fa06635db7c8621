// libFuzzer target: request bodies of any shape must be read without
// crashing; whatever is accepted nests at most 64 levels, writes back out
// and reads again to the same value.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/json_limits.h"

namespace {

int depth_of(const nlohmann::json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const auto& child : value) deepest = std::max(deepest, depth_of(child));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tallyvane::JsonRead read = tallyvane::read_json(text);
  if (read.error != tallyvane::JsonReadError::none) {
    if (!read.value.is_discarded()) std::abort();
    return 0;
  }
  if (depth_of(read.value) > tallyvane::kMaxJsonDepth) std::abort();
  const std::string written = read.value.dump();
  const tallyvane::JsonRead again = tallyvane::read_json(written);
  if (again.error != tallyvane::JsonReadError::none || again.value != read.value) std::abort();
  return 0;
}
