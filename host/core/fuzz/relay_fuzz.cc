// libFuzzer target: callback addresses of any shape must decode without
// crashing, and every decoded code must be well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "callback_relay.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view address(reinterpret_cast<const char*>(data), size);
  if (const auto code = tallyvane::sign_in_code(address); code && !tallyvane::is_valid_utf8(*code))
    std::abort();
  for (const auto& [name, value] : tallyvane::decode_form(address)) {
    if (!tallyvane::is_valid_utf8(name) || !tallyvane::is_valid_utf8(value)) std::abort();
  }
  return 0;
}
