// The vault's item in the freedesktop Secret Service (GNOME Keyring, KWallet)
// through libsecret: attributes service="com.tallyvane.desktop",
// account="session", in the default collection. Calls are synchronous.
#pragma once

#include "keyring.h"

namespace tallyvane {

class SecretServiceKeyring final : public Keyring {
 public:
  Outcome<std::optional<std::string>, KeyringError> lookup() override;
  Outcome<Done, KeyringError> store(std::string_view data) override;
  Outcome<Done, KeyringError> clear() override;
};

}  // namespace tallyvane
