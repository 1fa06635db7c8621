// The vault's item in the freedesktop Secret Service (GNOME Keyring, KWallet)
// through libsecret: attributes service="com.tallyvane.desktop",
// account="session", in the default collection. Calls are synchronous.
#pragma once

#include <glib.h>

#include "keyring.h"

namespace tallyvane {

// Sorts a libsecret/GIO error: no session bus, no Secret Service on it, a
// locked collection or refused access make the store unavailable; anything
// else is a failure of the store. The message is kept as the system's text.
KeyringError keyring_error_from(const GError* error);

class SecretServiceKeyring final : public Keyring {
 public:
  Outcome<std::optional<std::string>, KeyringError> lookup() override;
  Outcome<Done, KeyringError> store(std::string_view data) override;
  Outcome<Done, KeyringError> clear() override;
};

}  // namespace tallyvane
