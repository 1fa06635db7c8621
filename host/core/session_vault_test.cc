/*
 * Tests SessionVault against a FakeKeyring whose item and fail_with the tests set and read
 * directly. The cases show that the stored form round-trips, saving replaces, a missing item loads
 * as nothing, unreadable items keep failing without being removed, and keyring failures reach the
 * caller with the kind's prefix and the system text.
 */
#include "session_vault.h"

#include <gtest/gtest.h>

#include "fake_keyring.h"

namespace tallyvane {
namespace {

// Quotes, a backslash and non-ASCII bytes in the fields exercise escaping in the stored form.
const StoredSession kSession{"acc \"q\" \\", "ref", 0, "sess \xE2\x9C\x93"};

TEST(SessionVault, SavesTheStoredFormAndLoadsItBack) {
  FakeKeyring keyring;
  SessionVault vault(keyring);
  ASSERT_TRUE(vault.save(kSession).ok());
  EXPECT_EQ(keyring.item, to_stored_form(kSession));
  const auto loaded = vault.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), kSession);
}

TEST(SessionVault, SaveReplacesThePreviousRecord) {
  FakeKeyring keyring;
  SessionVault vault(keyring);
  ASSERT_TRUE(vault.save(kSession).ok());
  // A negative expiry is stored and loaded back as is.
  const StoredSession newer{"a2", "r2", -5, "s2"};
  ASSERT_TRUE(vault.save(newer).ok());
  EXPECT_EQ(vault.load().value(), newer);
}

TEST(SessionVault, MissingItemLoadsAsNothingAndClearsWithoutError) {
  FakeKeyring keyring;
  SessionVault vault(keyring);
  const auto loaded = vault.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded.value().has_value());
  EXPECT_TRUE(vault.clear().ok());
  // A second clear of an absent item is also not an error.
  EXPECT_TRUE(vault.clear().ok());
}

TEST(SessionVault, ClearRemovesTheItem) {
  FakeKeyring keyring;
  SessionVault vault(keyring);
  ASSERT_TRUE(vault.save(kSession).ok());
  ASSERT_TRUE(vault.clear().ok());
  EXPECT_FALSE(keyring.item.has_value());
  EXPECT_FALSE(vault.load().value().has_value());
}

struct UnreadableItem {
  const char* name;
  std::string data;
  const char* message_part;
};

class SessionVaultUnreadable : public ::testing::TestWithParam<UnreadableItem> {};

TEST_P(SessionVaultUnreadable, ReportsOnEveryLoadAndLeavesTheItem) {
  FakeKeyring keyring;
  keyring.item = GetParam().data;
  SessionVault vault(keyring);
  // Two loads show that the failure is not cached and the bad item is not deleted.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto loaded = vault.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find(GetParam().message_part), std::string::npos) << loaded.error();
  }
  EXPECT_EQ(keyring.item, GetParam().data);
}

// The cases reach each failure stage: the UTF-8 check, the reader's missing-field check with its
// position, and the JSON syntax error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionVaultUnreadable,
    ::testing::Values(UnreadableItem{"NotUtf8", std::string("{\"access_token\":\"\xFF\"}"),
                                     "Data is not UTF-8 encoded"},
                      UnreadableItem{"EmptyObject", "{}",
                                     "missing field `access_token` at line 1 column"},
                      UnreadableItem{"NotJson", "session", "syntax error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionVault, NotUtf8IsReportedExactly) {
  FakeKeyring keyring;
  // Compares the whole text, so no position or extra detail may be appended to this error.
  keyring.item = std::string("\xC3\x28");
  SessionVault vault(keyring);
  EXPECT_EQ(vault.load().error(), "Data is not UTF-8 encoded");
}

struct KeyringFailure {
  KeyringError error;
  const char* text;
};

TEST(SessionVault, KeyringFailuresReachThePageWithTheirKindAndSystemText) {
  const KeyringFailure cases[] = {
      {{KeyringError::Kind::kUnavailable, "The name is not activatable"},
       "Couldn't access platform secure storage: The name is not activatable"},
      {{KeyringError::Kind::kFailure, "Invalid item"},
       "Platform secure storage failure: Invalid item"},
  };
  for (const auto& c : cases) {
    FakeKeyring keyring;
    keyring.item = to_stored_form(kSession);
    // Armed after the item is set, so the preset item is what must survive the failing save and
    // clear.
    keyring.fail_with = c.error;
    SessionVault vault(keyring);
    EXPECT_EQ(vault.save(StoredSession{"x", "y", 1, "z"}).error(), c.text);
    EXPECT_EQ(vault.load().error(), c.text);
    EXPECT_EQ(vault.clear().error(), c.text);
    EXPECT_EQ(keyring.item, to_stored_form(kSession));  // nothing changed
  }
}

}  // namespace
}  // namespace tallyvane
