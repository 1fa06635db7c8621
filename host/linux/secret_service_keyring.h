// One item in the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret, found by its "service" and "account" attributes, in the default
// collection. The owner names the item (the vault: service
// "com.tallyvane.desktop", account "session"). Calls are synchronous.
#pragma once

#include <glib.h>

#include <string>
#include <utility>

#include "keyring.h"

namespace tallyvane {

// Sorts a libsecret/GIO error: no session bus, no Secret Service on it, a
// locked collection or refused access make the store unavailable; anything
// else is a failure of the store. The message is kept as the system's text.
KeyringError keyring_error_from(const GError* error);

struct SecretItemName {
  std::string service;
  std::string account;
  std::string label;  // what keyring managers show for the item
};

class SecretServiceKeyring final : public Keyring {
 public:
  explicit SecretServiceKeyring(SecretItemName name) : name_(std::move(name)) {}

  Outcome<std::optional<std::string>, KeyringError> lookup() override;
  Outcome<Done, KeyringError> store(std::string_view data) override;
  Outcome<Done, KeyringError> clear() override;

 private:
  SecretItemName name_;
};

}  // namespace tallyvane
