// Fixed SQL texts with named holes, filled with other fixed texts (a
// parameter such as "?1" or a column such as "NEW.race_id"), never with
// outside input, which is always bound.
#pragma once

#include <string>
#include <string_view>

namespace tallyvane {

// `text` with every `hole` replaced by `with`.
inline std::string fill_sql_hole(std::string text, std::string_view hole, std::string_view with) {
  for (size_t at = text.find(hole); at != std::string::npos;
       at = text.find(hole, at + with.size())) {
    text.replace(at, hole.size(), with);
  }
  return text;
}

}  // namespace tallyvane
