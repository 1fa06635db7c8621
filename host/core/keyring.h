// The platform secret store as the vault sees it: one item, looked up, stored
// and cleared. The Linux implementation is SecretServiceKeyring
// (secret_service_keyring.h); tests use an in-memory one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "outcome.h"

namespace tallyvane {

struct KeyringError {
  enum class Kind {
    kUnavailable,  // the store cannot be reached, is locked, or access was refused
    kFailure,      // any other error of the store
  };
  Kind kind;
  std::string system_message;  // the platform's own description
};

class Keyring {
 public:
  virtual ~Keyring() = default;
  // The item's data as stored (raw bytes), or nullopt when there is no item.
  virtual Outcome<std::optional<std::string>, KeyringError> lookup() = 0;
  // Creates the item or replaces its data.
  virtual Outcome<Done, KeyringError> store(std::string_view data) = 0;
  // Removes the item; a missing item is not an error.
  virtual Outcome<Done, KeyringError> clear() = 0;
};

}  // namespace tallyvane
