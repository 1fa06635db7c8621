/*
 * Implements SessionVault as thin calls to the Keyring, translating every keyring error into a
 * page-facing text through describe_keyring_error.
 */
#include "session_vault.h"

#include "utf8.h"

namespace tallyvane {

std::string describe_keyring_error(const KeyringError& error) {
  // Only the unavailable kind gets the access prefix; every other kind reads as a storage failure.
  const char* prefix = error.kind == KeyringError::Kind::kUnavailable
                           ? "Couldn't access platform secure storage: "
                           : "Platform secure storage failure: ";
  return prefix + error.system_message;
}

Outcome<Done> SessionVault::save(const StoredSession& session) {
  auto stored = keyring_.store(to_stored_form(session));
  if (!stored.ok()) return Outcome<Done>::failure(describe_keyring_error(stored.error()));
  return Done{};
}

Outcome<std::optional<StoredSession>> SessionVault::load() {
  using Result = Outcome<std::optional<StoredSession>>;
  auto found = keyring_.lookup();
  if (!found.ok()) return Result::failure(describe_keyring_error(found.error()));
  // A missing item is a successful load of nothing.
  if (!found.value()) return std::optional<StoredSession>{};
  const std::string& data = *found.value();
  // Validated before parsing. An unreadable item is reported but left in the store, so every load
  // reports it again.
  if (!is_valid_utf8(data)) return Result::failure("Data is not UTF-8 encoded");
  auto session = parse_stored_session(data);
  if (!session.ok()) return Result::failure(session.error());
  return std::optional<StoredSession>(std::move(session.value()));
}

Outcome<Done> SessionVault::clear() {
  auto cleared = keyring_.clear();
  if (!cleared.ok()) return Outcome<Done>::failure(describe_keyring_error(cleared.error()));
  return Done{};
}

}  // namespace tallyvane
