// Reading JSON that comes from outside the process. Nesting is capped, so a
// body of many thousand brackets cannot exhaust the stack when it is later
// written back out, copied or compared.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tallyvane {

// No request body of the console nests deeper than a few levels.
inline constexpr int kMaxJsonDepth = 64;

enum class JsonReadError { none, invalid, too_deep };

struct JsonRead {
  nlohmann::json value;  // discarded unless error is none
  JsonReadError error = JsonReadError::none;
};

// Parses `text`; arrays and objects may nest at most `max_depth` levels.
JsonRead read_json(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace tallyvane
