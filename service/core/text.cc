/*
 * Trimming and code-point counting helpers for input checks.
 */
#include "core/text.h"

namespace tallyvane {

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes look like 10xxxxxx, so counting every other byte counts characters;
    // "é" (two bytes) counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tallyvane
