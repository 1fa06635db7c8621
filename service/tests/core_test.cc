// Building blocks: Base64url, the S256 code challenge and time formats.
#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/timefmt.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

// kRfcVerifier and kRfcChallenge come from tests/test_server.h. s256_challenge must reproduce the
// challenge exactly. verifier_matches must reject a different 43-character verifier, and a
// challenge too short to be an S256 challenge.
TEST(Crypto, S256ChallengeOfTheRfcVerifier) {
  EXPECT_EQ(crypto::s256_challenge(kRfcVerifier), kRfcChallenge);
  EXPECT_TRUE(crypto::verifier_matches(kRfcVerifier, kRfcChallenge));
  EXPECT_FALSE(
      crypto::verifier_matches("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXK", kRfcChallenge));
  EXPECT_FALSE(crypto::verifier_matches(kRfcVerifier, "short"));
}

// Gives lowercase hex, two digits per byte, so a 32-byte MAC can be compared with a 64-character
// expected string. Reading each byte as unsigned char keeps bytes above 0x7f from going negative,
// so c >> 4 and c & 0xf both stay in 0..15.
std::string hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
}

TEST(Crypto, HmacSha256MatchesTheRfc4231Vectors) {
  struct Case {
    std::string key, data, expected;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  // Each case's data is streamed into the failure message, so a mismatch names the vector that
  // failed.
  for (const Case& c : cases) EXPECT_EQ(hex(crypto::hmac_sha256(c.key, c.data)), c.expected) << c.data;
  // An empty key still yields a full 32-byte MAC, and two keys give two different MACs over the
  // same data.
  EXPECT_EQ(crypto::hmac_sha256("", "x").size(), 32u);
  EXPECT_NE(crypto::hmac_sha256("k1", "x"), crypto::hmac_sha256("k2", "x"));
}

TEST(Crypto, ConstantTimeEquality) {
  // Only results are checked here: a length mismatch is unequal and two empty strings are equal,
  // while timing is not measured.
  EXPECT_TRUE(crypto::equal_in_constant_time("abc", "abc"));
  EXPECT_FALSE(crypto::equal_in_constant_time("abc", "abd"));
  EXPECT_FALSE(crypto::equal_in_constant_time("abc", "ab"));
  EXPECT_TRUE(crypto::equal_in_constant_time("", ""));
}

TEST(Crypto, Base64UrlUsesTheUrlAlphabetWithoutPadding) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // One input byte gives two characters, two give three and three give four, with no '=' padding.
  // The last case's expected output is made only of '-' and '_', the two characters where the URL
  // alphabet differs.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {std::string("\xfb\xff\xbf", 3), "-_-_"},
  };
  for (const Case& c : cases) EXPECT_EQ(crypto::base64url(c.input), c.expected) << c.input;
}

TEST(Crypto, ChallengeShape) {
  struct Case {
    std::string challenge;
    bool valid;
  };
  // A valid challenge is exactly 43 characters from the URL alphabet. 42 or 44 characters, '='
  // padding, the standard alphabet's '+' and '/', a space and the empty string are all rejected.
  const Case cases[] = {
      {kRfcChallenge, true},
      {std::string(43, 'A'), true},
      {std::string(42, 'A'), false},
      {std::string(44, 'A'), false},
      {std::string(42, 'A') + "=", false},
      {std::string(42, 'A') + "+", false},
      {std::string(42, 'A') + "/", false},
      {std::string(42, 'A') + " ", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crypto::is_s256_challenge(c.challenge), c.valid) << "'" << c.challenge << "'";
  }
}

TEST(Crypto, RandomTokensAreDistinctAndUrlSafe) {
  std::string a = crypto::random_token();
  std::string b = crypto::random_token();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 43u);
  // Passing the challenge-shape check shows that a token is 43 URL-alphabet characters.
  EXPECT_TRUE(crypto::is_s256_challenge(a));  // same alphabet and length
}

TEST(Crypto, SealedTextOpensOnlyWithItsSecretAndUnaltered) {
  const std::string secret = crypto::random_token();
  // The plaintexts cover empty, one byte, a JSON token pair and 1000 bytes, so sealing must work
  // at every size.
  for (const std::string& plaintext :
       {std::string(), std::string("x"),
        std::string(R"({"access_token":"abc","refresh_token":"d"})"), std::string(1000, 'z')}) {
    const std::string sealed = crypto::seal(secret, plaintext);
    if (plaintext.size() > 8) {  // short texts may occur in any Base64 text
      EXPECT_EQ(sealed.find(plaintext), std::string::npos);
    }
    EXPECT_EQ(crypto::unseal(secret, sealed), plaintext);
    EXPECT_NE(crypto::seal(secret, plaintext), sealed) << "a fresh nonce every time";
    // The same sealed text opened with another fresh secret must fail rather than return wrong
    // plaintext.
    EXPECT_EQ(crypto::unseal(crypto::random_token(), sealed), std::nullopt);
    std::string altered = sealed;
    // The middle character becomes 'B' if it was 'A', and 'A' otherwise, so the text is always
    // changed and the integrity check must catch it.
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(crypto::unseal(secret, altered), std::nullopt);
  }
  // Inputs too short, outside the alphabet, or well-formed but not sealed must all come back as
  // nullopt, not throw.
  for (const char* garbage : {"", "abc", "!!!!", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}) {
    EXPECT_EQ(crypto::unseal(secret, garbage), std::nullopt) << garbage;
  }
}

TEST(TimeFormat, ParsesIsoTimesWithOffsets) {
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  };
  // parse_iso gives milliseconds since the epoch after removing the offset, so the +03:00 and
  // -03:00 cases both land on 0. A bare date, a missing zone, an impossible day, hour 24, a
  // decimal point with no digits, and trailing text are all rejected.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00.000Z", 0},
      {"1970-01-01T00:00:01.5Z", 1500},
      {"1970-01-01T03:00:00+03:00", 0},
      {"1969-12-31T21:00:00-03:00", 0},
      {"2026-12-13T09:00:00.000Z", kTestEpochMs},
      {"2026-12-13", std::nullopt},
      {"2026-12-13T09:00:00", std::nullopt},
      {"2026-02-30T09:00:00Z", std::nullopt},
      {"2026-12-13T24:00:00Z", std::nullopt},
      {"2026-12-13T09:00:00.Z", std::nullopt},
      {"2026-12-13T09:00:00Zjunk", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso(c.text), c.ms) << c.text;
}

TEST(TimeFormat, WritesUtcWithMillisecondsAndReadsItBack) {
  // iso_utc writes UTC with three fractional digits and 'Z', so 42 ms shows as ".042". parse_iso
  // reads that output back to the same millisecond.
  EXPECT_EQ(iso_utc(kTestEpochMs + 42), "2026-12-13T09:00:00.042Z");
  EXPECT_EQ(iso_utc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(parse_iso(iso_utc(kTestEpochMs + 987)), kTestEpochMs + 987);
}

TEST(TimeFormat, NairobiDateTurnsAtNineInTheEveningUtc) {
  // The Nairobi date is three hours ahead of UTC, so it turns at 21:00 UTC: one second earlier is
  // still the same date.
  const int64_t before = *parse_iso("2026-12-13T20:59:59Z");
  const int64_t after = *parse_iso("2026-12-13T21:00:00Z");
  EXPECT_EQ(nairobi_date_plus_days(before, 0), "2026-12-13");
  EXPECT_EQ(nairobi_date_plus_days(after, 0), "2026-12-14");
  EXPECT_EQ(nairobi_date_plus_days(before, 10), "2026-12-23");
  // Adding days crosses month ends by the calendar: ten days from noon on 25 February of a
  // non-leap year is 7 March.
  EXPECT_EQ(nairobi_date_plus_days(*parse_iso("2027-02-25T12:00:00Z"), 10), "2027-03-07");
}

}  // namespace
}  // namespace tallyvane::testing
