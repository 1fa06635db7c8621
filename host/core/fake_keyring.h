// An in-memory Keyring for tests: holds one item and can be told to fail.
#pragma once

#include <optional>
#include <string>

#include "keyring.h"

namespace tallyvane {

class FakeKeyring final : public Keyring {
 public:
  std::optional<std::string> item;
  std::optional<KeyringError> fail_with;  // every call fails with this when set

  Outcome<std::optional<std::string>, KeyringError> lookup() override {
    if (fail_with) return Outcome<std::optional<std::string>, KeyringError>::failure(*fail_with);
    return item;
  }
  Outcome<Done, KeyringError> store(std::string_view data) override {
    if (fail_with) return Outcome<Done, KeyringError>::failure(*fail_with);
    item = std::string(data);
    return Done{};
  }
  Outcome<Done, KeyringError> clear() override {
    if (fail_with) return Outcome<Done, KeyringError>::failure(*fail_with);
    item.reset();
    return Done{};
  }
};

}  // namespace tallyvane
