#include "core/json_limits.h"

namespace tallyvane {

namespace {

struct TooDeep {};

}  // namespace

JsonRead read_json(std::string_view text, int max_depth) {
  using nlohmann::json;
  // The parser reports the depth of every opening bracket (0 for the
  // outermost); stopping there keeps the document from ever being built.
  const json::parser_callback_t limit = [max_depth](int depth, json::parse_event_t event,
                                                    json&) {
    if ((event == json::parse_event_t::object_start ||
         event == json::parse_event_t::array_start) &&
        depth >= max_depth) {
      throw TooDeep{};
    }
    return true;
  };
  JsonRead read;
  try {
    read.value = json::parse(text, limit, /*allow_exceptions=*/false);
  } catch (const TooDeep&) {
    read.value = json(json::value_t::discarded);
    read.error = JsonReadError::too_deep;
    return read;
  }
  if (read.value.is_discarded()) read.error = JsonReadError::invalid;
  return read;
}

}  // namespace tallyvane
