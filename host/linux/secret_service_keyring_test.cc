// Runs against a real Secret Service. CTest starts it through
// scripts/with-desktop-session.sh: ReachableKeyring inside a private D-Bus
// session with gnome-keyring and an unlocked login keyring, UnreachableKeyring
// with a session bus address that leads nowhere.
#include "secret_service_keyring.h"

#include <gtest/gtest.h>

#include "session_vault.h"

namespace tallyvane {
namespace {

// Uses the vault's own service and account, so these tests read and write the item the host itself
// uses.
SecretItemName vault_item() {
  return {std::string(kVaultService), std::string(kVaultAccount), "Tallyvane session"};
}

class ReachableKeyring : public ::testing::Test {
 protected:
  // Clearing before and after gives each test an empty item and leaves none behind. If the SetUp
  // clear fails, the test stops.
  void SetUp() override { ASSERT_TRUE(vault_.clear().ok()); }
  void TearDown() override { EXPECT_TRUE(vault_.clear().ok()); }

  // keyring_ is declared before vault_, which holds a reference to it, so keyring_ is constructed
  // first.
  SecretServiceKeyring keyring_{vault_item()};
  SessionVault vault_{keyring_};
};

TEST_F(ReachableKeyring, RoundTripsRecordsUnchanged) {
  // Quotes, backslashes, a newline, non-ASCII bytes, and a zero and a negative expiry must all
  // survive a save and load unchanged.
  const StoredSession sessions[] = {
      {"acc.\"quoted\".token", "ref\\back\\slash", 1767225600, "sess-1"},
      {"\xC3\xA9\xE2\x82\xAC \xF0\x9F\x97\xB3", "line\nbreak", 0, "s"},
      {"a", "r", -86400, "\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const auto& session : sessions) {
    ASSERT_TRUE(vault_.save(session).ok());
    const auto loaded = vault_.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_TRUE(loaded.value().has_value());
    EXPECT_EQ(*loaded.value(), session);
  }
}

TEST_F(ReachableKeyring, StoresTheCompactFormAsTheItemData) {
  const StoredSession session{"a", "r", 5, "s"};
  ASSERT_TRUE(vault_.save(session).ok());
  const auto data = keyring_.lookup();
  ASSERT_TRUE(data.ok());
  // Exact compact JSON: no spaces, members in this order, and expires_at as a bare number.
  EXPECT_EQ(data.value(),
            R"({"access_token":"a","refresh_token":"r","expires_at":5,"session_id":"s"})");
}

TEST_F(ReachableKeyring, MissingItemIsNothingAndClearingTwiceSucceeds) {
  const auto loaded = vault_.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_FALSE(loaded.value().has_value());
  EXPECT_TRUE(vault_.clear().ok());
  EXPECT_TRUE(vault_.clear().ok());
}

// Written straight to the keyring, bypassing the vault. The first case's bytes must fail the UTF-8
// check, and the second case lacks access_token.
TEST_F(ReachableKeyring, UnreadableItemsAreReportedAndKept) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\xFF\xFE"), "Data is not UTF-8 encoded"},
      {"{}", "missing field `access_token` at line 1 column"},
  };
  for (const auto& [data, message] : cases) {
    ASSERT_TRUE(keyring_.store(data).ok());
    const auto loaded = vault_.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().find(message), std::string::npos) << loaded.error();
    // A failed load leaves the stored item exactly as it was.
    EXPECT_EQ(keyring_.lookup().value(), data);
  }
}

TEST_F(ReachableKeyring, ExtraMembersAreDropped) {
  // The unknown members "v" and "x" are ignored rather than refused.
  ASSERT_TRUE(
      keyring_
          .store(
              R"({"v":2,"access_token":"a","refresh_token":"r","expires_at":9,"session_id":"s","x":[]})")
          .ok());
  const auto loaded = vault_.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded.value(), (StoredSession{"a", "r", 9, "s"}));
}

// A plain TEST without the fixture, whose SetUp clear would fail here. save, load and clear must
// each report the access prefix.
TEST(UnreachableKeyring, EveryCommandReportsTheAccessFailure) {
  SecretServiceKeyring keyring(vault_item());
  SessionVault vault(keyring);
  const std::string prefix = "Couldn't access platform secure storage: ";
  const auto saved = vault.save({"a", "r", 1, "s"});
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with(prefix)) << saved.error();
  // Some system text has to follow the prefix.
  EXPECT_GT(saved.error().size(), prefix.size());
  const auto loaded = vault.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_TRUE(loaded.error().starts_with(prefix)) << loaded.error();
  const auto cleared = vault.clear();
  ASSERT_FALSE(cleared.ok());
  EXPECT_TRUE(cleared.error().starts_with(prefix)) << cleared.error();
}

}  // namespace
}  // namespace tallyvane
