/*
 * Checks the stored-session form and its strict reader through the public functions alone.
 * to_stored_form must write compact JSON in a fixed member order with JSON escaping, and writing
 * then parsing must give back an equal session. parse_stored_session must accept extra members and
 * whitespace, but reject each malformed input with a message naming both the fault and a line and
 * column.
 */
#include "stored_session.h"

#include <gtest/gtest.h>

#include <limits>

namespace tallyvane {
namespace {

TEST(StoredSessionForm, IsCompactJsonInMemberOrder) {
  const StoredSession session{"acc", "ref", 1700000000, "sid"};
  EXPECT_EQ(
      to_stored_form(session),
      R"({"access_token":"acc","refresh_token":"ref","expires_at":1700000000,"session_id":"sid"})");
}

TEST(StoredSessionForm, EscapesTextsByJsonRulesAndKeepsNonAscii) {
  const StoredSession session{"a\"b\\c", "line\nbreak\ttab\x01", -42,
                              "Nairobi \xE2\x80\x94 \xF0\x9F\x97\xB3"};
  EXPECT_EQ(to_stored_form(session),
            "{\"access_token\":\"a\\\"b\\\\c\",\"refresh_token\":\"line\\nbreak\\ttab\\u0001\","
            "\"expires_at\":-42,\"session_id\":\"Nairobi \xE2\x80\x94 \xF0\x9F\x97\xB3\"}");
}

// Includes both int64 limits, which a double cannot hold exactly, so a passing round trip shows
// expires_at is read as an integer; the defaulted operator== compares all four members.
TEST(StoredSessionForm, RoundTripsEveryExpiryRange) {
  for (const std::int64_t expires_at :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1700000000},
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    const StoredSession session{"\"quoted\"", "back\\slash", expires_at, "\xC3\xA9t\xC3\xA9"};
    const auto parsed = parse_stored_session(to_stored_form(session));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), session) << expires_at;
  }
}

// The nested object carries its own access_token key, so only top-level members may count; member
// order in the text does not matter either.
TEST(StoredSessionParse, IgnoresExtraMembersAndWhitespace) {
  const auto parsed = parse_stored_session(
      "{ \"extra\": {\"nested\": [1, {\"access_token\": 5}]},\n \"session_id\": \"s\", "
      "\"expires_at\": 7,"
      " \"refresh_token\": \"r\", \"access_token\": \"a\", \"more\": null }");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), (StoredSession{"a", "r", 7, "s"}));
}

// One rejected input: name becomes the test name suffix, and message_part is a substring the error
// must contain.
struct ParseFailure {
  const char* name;
  const char* text;
  const char* message_part;  // what the message must say
};

class StoredSessionRejects : public ::testing::TestWithParam<ParseFailure> {};

// Every rejection must also say where, so each message is checked for the words line and column
// besides its case-specific part.
TEST_P(StoredSessionRejects, WithAMessageThatSaysWhatAndWhere) {
  const auto parsed = parse_stored_session(GetParam().text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().find(GetParam().message_part), std::string::npos) << parsed.error();
  EXPECT_NE(parsed.error().find("line "), std::string::npos) << parsed.error();
  EXPECT_NE(parsed.error().find("column "), std::string::npos) << parsed.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSessionRejects,
    ::testing::Values(
        ParseFailure{"EmptyObject", "{}", "missing field `access_token`"},
        ParseFailure{"NoSessionId", R"({"access_token":"a","refresh_token":"r","expires_at":1})",
                     "missing field `session_id`"},
        ParseFailure{
            "FractionalExpiry",
            R"({"access_token":"a","refresh_token":"r","expires_at":1.5,"session_id":"s"})",
            "floating point `1.5`"},
        ParseFailure{
            "WholeFloatExpiry",
            R"({"access_token":"a","refresh_token":"r","expires_at":2.0,"session_id":"s"})",
            "floating point"},
        ParseFailure{
            "ExponentExpiry",
            R"({"access_token":"a","refresh_token":"r","expires_at":1e3,"session_id":"s"})",
            "floating point"},
        ParseFailure{
            "NullExpiry",
            R"({"access_token":"a","refresh_token":"r","expires_at":null,"session_id":"s"})",
            "invalid type: null"},
        ParseFailure{
            "TextExpiry",
            R"({"access_token":"a","refresh_token":"r","expires_at":"1","session_id":"s"})",
            "invalid type: string"},
        ParseFailure{
            "ExpiryAboveInt64",
            R"({"access_token":"a","refresh_token":"r","expires_at":9223372036854775808,"session_id":"s"})",
            "out of range"},
        ParseFailure{
            "ExpiryBelowInt64",
            R"({"access_token":"a","refresh_token":"r","expires_at":-9223372036854775809,"session_id":"s"})",
            "expected a signed 64-bit integer"},
        ParseFailure{"NumberToken",
                     R"({"access_token":1,"refresh_token":"r","expires_at":1,"session_id":"s"})",
                     "expected a string for `access_token`"},
        ParseFailure{"ObjectToken",
                     R"({"access_token":"a","refresh_token":{},"expires_at":1,"session_id":"s"})",
                     "expected a string for `refresh_token`"},
        ParseFailure{
            "DuplicateMember",
            R"({"access_token":"a","access_token":"b","refresh_token":"r","expires_at":1,"session_id":"s"})",
            "duplicate field `access_token`"},
        ParseFailure{"Array", "[]", "expected a session object"},
        ParseFailure{"Scalar", "\"text\"", "expected a session object"},
        ParseFailure{"Empty", "", "unexpected end of input"},
        ParseFailure{"Truncated", "{\"access_token\":\"a\",\n\"refresh", "line 2"},
        ParseFailure{
            "TrailingText",
            R"({"access_token":"a","refresh_token":"r","expires_at":1,"session_id":"s"} x)",
            "expected end of input"},
        ParseFailure{
            "LoneSurrogate",
            R"({"access_token":"\ud800","refresh_token":"r","expires_at":1,"session_id":"s"})",
            "surrogate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredSessionParse, PointsAtTheLineOfTheBadValue) {
  const auto parsed = parse_stored_session(
      "{\n\"access_token\": \"a\",\n\"refresh_token\": \"r\",\n\"expires_at\": "
      "null,\n\"session_id\": \"s\"}");
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().find("at line 4 column"), std::string::npos) << parsed.error();
}

}  // namespace
}  // namespace tallyvane
