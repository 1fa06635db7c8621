/*
 * Decodes a single percent escape in place without copying the text.
 */
#include "percent_escape.h"

namespace tallyvane {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<char> escaped_byte(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || text[at] != '%') return std::nullopt;
  const int high = hex_value(text[at + 1]);
  const int low = hex_value(text[at + 2]);
  if (high < 0 || low < 0) return std::nullopt;
  // For "%2B" at 0 the digits give 2 and 11, so the byte is 2*16+11 = 43.
  return static_cast<char>(high * 16 + low);
}

}  // namespace tallyvane
