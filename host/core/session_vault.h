// Keeps the page's sign-in session in the platform secret store. Each call
// looks the item up afresh; nothing is cached and nothing is retried.
#pragma once

#include <optional>
#include <string>

#include "keyring.h"
#include "outcome.h"
#include "stored_session.h"

namespace tallyvane {

inline constexpr std::string_view kVaultService = "com.tallyvane.desktop";
inline constexpr std::string_view kVaultAccount = "session";

// The text a page sees for a failure of the secret store.
std::string describe_keyring_error(const KeyringError& error);

class SessionVault {
 public:
  explicit SessionVault(Keyring& keyring) : keyring_(keyring) {}

  Outcome<Done> save(const StoredSession& session);
  // nullopt when nothing is stored.
  Outcome<std::optional<StoredSession>> load();
  Outcome<Done> clear();

 private:
  Keyring& keyring_;
};

}  // namespace tallyvane
