/*
 * Tests of code extraction, form decoding and query slicing; the tables pin down edge cases of
 * names, escapes and UTF-8 repair.
 */
#include "callback_relay.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

// One address and the code expected from it, or nullopt when none should be found.
struct CodeCase {
  const char* address;
  std::optional<std::string> code;
};

TEST(CallbackRelay, TakesTheFirstCodeOfTheQuery) {
  // Names match exactly and with case after decoding, so "Code" misses and "code+" decodes to
  // "code " and misses. Escapes without two hex digits stay literal. Ill-formed UTF-8 is replaced
  // rather than rejected: a truncated sequence gives one replacement, and three bad bytes give
  // three. A decoded NUL is kept.
  const CodeCase cases[] = {
      {"tallyvane://x/y?state=1&code=a%2Bb+c", "a+b c"},
      {"tallyvane://auth/callback?code=", ""},
      {"tallyvane://auth/callback?code", ""},
      {"tallyvane://auth?code=first&code=second", "first"},
      {"tallyvane://other-host/other/path?code=xyz", "xyz"},
      {"something-else:opaque?code=1", "1"},
      {"tallyvane://auth?state=1", std::nullopt},
      {"tallyvane://auth", std::nullopt},
      {"tallyvane://auth?", std::nullopt},
      {"tallyvane://auth?Code=1&CODE=2", std::nullopt},
      {"tallyvane://auth?xcode=1&code_=2", std::nullopt},
      {"tallyvane://auth#code=1", std::nullopt},
      {"tallyvane://auth?state=1#code=1", std::nullopt},
      {"tallyvane://auth?code=in#fragment", "in"},
      {"tallyvane://auth?code=a=b=c", "a=b=c"},
      {"tallyvane://auth?&&code=x&", "x"},
      {"tallyvane://auth?co%64e=escaped-name", "escaped-name"},
      {"tallyvane://auth?code+=spaced", std::nullopt},
      {"tallyvane://auth?code=%E2%9C%93", "\xE2\x9C\x93"},
      {"tallyvane://auth?code=%", "%"},
      {"tallyvane://auth?code=%4", "%4"},
      {"tallyvane://auth?code=%zz%41", "%zzA"},
      {"tallyvane://auth?code=%FF", "\xEF\xBF\xBD"},
      {"tallyvane://auth?code=%E2%9C", "\xEF\xBF\xBD"},
      {"tallyvane://auth?code=%C3%28", "\xEF\xBF\xBD("},
      {"tallyvane://auth?code=%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"tallyvane://auth?code=%00", std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign_in_code(c.address), c.code) << c.address;
  }
}

TEST(CallbackRelay, DecodesEveryFieldOfAForm) {
  // Names decode like values: "%3D" becomes a name of "=", and the split at the first '=' leaves
  // "=x" as its value.
  const std::vector<FormField> expected = {
      {"a b", "1+2"}, {"empty", ""}, {"bare", ""}, {"=", "=x"}};
  EXPECT_EQ(decode_form("a+b=1%2B2&empty=&bare&%3D==x"), expected);
}

TEST(CallbackRelay, QueryEndsAtTheFragment) {
  // A '?' inside the fragment starts no query, while an address ending in '?' has an empty query
  // rather than none.
  EXPECT_EQ(query_of("tallyvane://a/b?x=1#y?z"), "x=1");
  EXPECT_EQ(query_of("tallyvane://a/b#y?z"), std::nullopt);
  EXPECT_EQ(query_of("tallyvane://a?"), "");
}

}  // namespace
}  // namespace tallyvane
