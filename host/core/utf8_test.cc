/*
 * Checks is_valid_utf8 and to_utf8_lossy against one table, so each input's validity and its
 * repaired text stay consistent.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

struct Utf8Case {
  std::string bytes;
  bool valid;
  std::string lossy;
};

TEST(Utf8, ValidatesAndReplacesMaximalIllFormedSubparts) {
  const std::string r = kFffd;
  const Utf8Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\x80", false, r},
      {"\xC0\xAF", false, r + r},                  // overlong lead bytes are never valid
      {"\xE0\x80\xAF", false, r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", false, r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
      {"\xE2\x82", false, r},                      // truncated: one replacement
      {"\xE2\x82x", false, r + "x"},
      {"\xF0\x9F\x98", false, r},
      {"a\xFF"
       "b",
       false, "a" + r + "b"},
  };
  // Replacement counts follow well_formed_length. E0 80 AF gives three, because E0 needs a second
  // byte from A0 to BF, so 80 fails at once and 80 and AF then each stand alone. E2 82 gives one,
  // because the two bytes are a valid but unfinished prefix.
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.lossy) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace tallyvane
