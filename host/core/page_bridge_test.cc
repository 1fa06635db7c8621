/*
 * Drives handle_page_message through a fixture whose SessionVault sits on a FakeKeyring, so each
 * test can preset, inspect or break the stored item directly. value_of and error_of unpack a
 * PageAction. When it holds the other alternative, they return a marker text that ends up in the
 * failure message. The tests cover the session round trip, a table of refused messages that must
 * leave the item untouched, open passing an allowed URL on unchanged, and a keyring failure
 * reaching the page.
 */
#include "page_bridge.h"

#include <gtest/gtest.h>

#include "fake_keyring.h"

namespace tallyvane {
namespace {

constexpr const char* kSessionJson =
    R"({"access_token":"a\"b","refresh_token":"r\\s","expires_at":-3,"session_id":"\u00e9t\u00e9"})";

class PageBridge : public ::testing::Test {
 protected:
  PageAction send(std::string_view message) { return handle_page_message(message, vault_); }

  static std::string value_of(const PageAction& action) {
    const auto* value = std::get_if<ReplyValue>(&action);
    // A ReplyError shows up with its text, so a wrong refusal is visible in the assertion output.
    return value != nullptr ? value->json : "<not a value: " + error_of(action) + ">";
  }
  static std::string error_of(const PageAction& action) {
    const auto* error = std::get_if<ReplyError>(&action);
    return error != nullptr ? error->text : "<not an error>";
  }

  FakeKeyring keyring_;
  SessionVault vault_{keyring_};
};

TEST_F(PageBridge, SessionCommandsRoundTrip) {
  // The fake starts empty, so load answers null rather than an error.
  EXPECT_EQ(value_of(send(R"({"kind":"invoke","cmd":"load_session","args":{}})")), "null");
  EXPECT_EQ(
      value_of(send(std::string(R"({"kind":"invoke","cmd":"save_session","args":{"session":)") +
                    kSessionJson + "}}")),
      "null");
  EXPECT_EQ(keyring_.item,
            "{\"access_token\":\"a\\\"b\",\"refresh_token\":\"r\\\\s\",\"expires_at\":-3,"
            "\"session_id\":\"\xC3\xA9t\xC3\xA9\"}");
  // A message with no args member at all is accepted, and the reply is exactly the stored text.
  EXPECT_EQ(value_of(send(R"({"kind":"invoke","cmd":"load_session"})")), *keyring_.item);
  EXPECT_EQ(value_of(send(R"({"kind":"invoke","cmd":"clear_session","args":{}})")), "null");
  EXPECT_FALSE(keyring_.item.has_value());
  // Clearing an already empty store still succeeds.
  EXPECT_EQ(value_of(send(R"({"kind":"invoke","cmd":"clear_session","args":{}})")), "null");
}

struct BadMessage {
  const char* name;
  std::string message;
  const char* error_part;
};

class PageBridgeRefuses : public PageBridge, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(PageBridgeRefuses, WithAClearTextAndNoChange) {
  // A sentinel item lets the test prove that no refused message wrote or cleared anything.
  keyring_.item = "previous";
  // The streamed second send only runs when the expectation fails, to show the actual text.
  EXPECT_NE(error_of(send(GetParam().message)).find(GetParam().error_part), std::string::npos)
      << error_of(send(GetParam().message));
  EXPECT_EQ(keyring_.item, "previous");
}

// Each case names the smallest input for one refusal and a fragment of its text. The long command
// checks the 64-character cut. The deeply nested session is refused by the object check rather
// than being read. A session given as the string "{}" is not parsed, so its text ends in the
// library's type name. The oversized message exceeds 65536 bytes and is refused before parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageBridgeRefuses,
    ::testing::Values(
        BadMessage{"NotJson", "{kind:", "not valid JSON"},
        BadMessage{"NotObject", "[1]", "expected an object"},
        BadMessage{"NoKind", R"({"cmd":"load_session"})", "\"kind\" must be a text"},
        BadMessage{"UnknownKind", R"({"kind":"eval"})", "unknown kind \"eval\""},
        BadMessage{"UnknownCommand", R"({"kind":"invoke","cmd":"read_file","args":{}})",
                   "unknown command \"read_file\""},
        BadMessage{"LongUnknownCommand",
                   R"({"kind":"invoke","cmd":")" + std::string(500, 'x') + R"("})",
                   "unknown command \"xxxxxxxx"},
        BadMessage{"CmdNotText", R"({"kind":"invoke","cmd":7})", "\"cmd\" must be a text"},
        BadMessage{"ArgsNotObject", R"({"kind":"invoke","cmd":"save_session","args":[]})",
                   "\"args\" must be an object"},
        BadMessage{"SessionMissing", R"({"kind":"invoke","cmd":"save_session","args":{}})",
                   "invalid args `session` for command `save_session`"},
        BadMessage{
            "SessionWithoutId",
            R"({"kind":"invoke","cmd":"save_session","args":{"session":{"access_token":"a","refresh_token":"r","expires_at":1}}})",
            "invalid args `session` for command `save_session`: missing field `session_id`"},
        BadMessage{
            "FractionalExpiry",
            R"({"kind":"invoke","cmd":"save_session","args":{"session":{"access_token":"a","refresh_token":"r","expires_at":1.5,"session_id":"s"}}})",
            "invalid args `session` for command `save_session`: invalid type: floating point"},
        BadMessage{"SessionNull",
                   R"({"kind":"invoke","cmd":"save_session","args":{"session":null}})",
                   "invalid args `session` for command `save_session`"},
        BadMessage{"SessionArray",
                   R"({"kind":"invoke","cmd":"save_session","args":{"session":[1,2]}})",
                   "invalid args `session` for command `save_session`: invalid type: expected "
                   "struct StoredSession, not an array"},
        BadMessage{"SessionDeeplyNested",
                   R"({"kind":"invoke","cmd":"save_session","args":{"session":)" +
                       std::string(30000, '[') + std::string(30000, ']') + "}}",
                   "invalid args `session` for command `save_session`: invalid type"},
        BadMessage{"SessionText",
                   R"({"kind":"invoke","cmd":"save_session","args":{"session":"{}"}})",
                   "not string"},
        BadMessage{"Oversized",
                   R"({"kind":"invoke","cmd":"save_session","args":{"session":{"access_token":")" +
                       std::string(70 * 1024, 'a') +
                       R"(","refresh_token":"r","expires_at":1,"session_id":"s"}}})",
                   "larger than 65536 bytes"},
        BadMessage{"OpenNoUrl", R"({"kind":"open"})", "\"url\" must be a text"},
        BadMessage{"OpenFile", R"({"kind":"open","url":"file:///etc/passwd"})",
                   "Refused to open the address"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageBridge, OpenPassesAllowedUrlsOnUnchanged) {
  // The query's & and %20 must survive, because open hands on the URL exactly as received.
  const auto action = send(R"({"kind":"open","url":"https://tallyvane.example/help?a=1&b=%20"})");
  const auto* open = std::get_if<OpenExternal>(&action);
  ASSERT_NE(open, nullptr) << error_of(action);
  EXPECT_EQ(open->url, "https://tallyvane.example/help?a=1&b=%20");
}

TEST_F(PageBridge, KeyringFailureReachesThePage) {
  // Every keyring call now fails with the unavailable kind, and describe_keyring_error picks its
  // prefix from that kind.
  keyring_.fail_with = KeyringError{KeyringError::Kind::kUnavailable, "no bus"};
  EXPECT_EQ(error_of(send(R"({"kind":"invoke","cmd":"load_session","args":{}})")),
            "Couldn't access platform secure storage: no bus");
}

}  // namespace
}  // namespace tallyvane
