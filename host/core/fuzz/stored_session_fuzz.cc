// libFuzzer target: any stored item must either be refused with a message or
// read into a session whose stored form reads back to the same session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stored_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = tallyvane::parse_stored_session(text);
  if (!parsed.ok()) {
    if (parsed.error().empty()) std::abort();
    return 0;
  }
  const auto again = tallyvane::parse_stored_session(tallyvane::to_stored_form(parsed.value()));
  if (!again.ok() || !(again.value() == parsed.value())) std::abort();
  return 0;
}
