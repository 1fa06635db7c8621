/*
 * Implements the Keyring interface with libsecret's synchronous calls on one schema, whose two
 * string attributes, service and account, pick out the item. Each call passes name_'s attributes,
 * takes ownership of any GError, and turns it into a KeyringError through means_unavailable.
 */
#include "secret_service_keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "glib_handles.h"

namespace tallyvane {
namespace {

using SecretValuePtr = std::unique_ptr<SecretValue, FreeWith<secret_value_unref>>;

const SecretSchema* session_schema() {
  // Static, so the returned pointer stays valid for every call. The entry with a null name ends
  // the attribute list, and SECRET_SCHEMA_DONT_MATCH_NAME makes lookups and clears match on the
  // attributes alone.
  static const SecretSchema schema = {
      "com.tallyvane.desktop.Session",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

bool means_unavailable(const GError* error) {
  // Any D-Bus or spawn error means the bus or service could not be reached. Domains not listed
  // here, G_FILE_ERROR for one, fall through to failure.
  if (error->domain == G_DBUS_ERROR || error->domain == G_SPAWN_ERROR) return true;
  if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_IS_LOCKED;
  if (error->domain == G_IO_ERROR) {
    return error->code != G_IO_ERROR_INVALID_DATA && error->code != G_IO_ERROR_INVALID_ARGUMENT &&
           error->code != G_IO_ERROR_NOT_SUPPORTED;
  }
  return false;
}

}  // namespace

// error must be non-null. A null message becomes "unknown error".
KeyringError keyring_error_from(const GError* error) {
  return KeyringError{
      means_unavailable(error) ? KeyringError::Kind::kUnavailable : KeyringError::Kind::kFailure,
      error->message != nullptr ? error->message : "unknown error"};
}

Outcome<std::optional<std::string>, KeyringError> SecretServiceKeyring::lookup() {
  using Result = Outcome<std::optional<std::string>, KeyringError>;
  GError* raw_error = nullptr;
  // The binary variant carries an explicit length, so stored bytes come back unchanged even when
  // they are not valid text or contain NUL.
  SecretValuePtr value(secret_password_lookup_binary_sync(session_schema(), nullptr, &raw_error,
                                                          "service", name_.service.c_str(), "account",
                                                          name_.account.c_str(), nullptr));
  ErrorPtr error(raw_error);
  if (error) return Result::failure(keyring_error_from(error.get()));
  // No error and no value means no matching item, which is reported as success with an empty
  // optional.
  if (!value) return std::optional<std::string>{};
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(data, length));
}

Outcome<Done, KeyringError> SecretServiceKeyring::store(std::string_view data) {
  using Result = Outcome<Done, KeyringError>;
  SecretValuePtr value(
      secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
  GError* raw_error = nullptr;
  const gboolean stored = secret_password_store_binary_sync(
      session_schema(), SECRET_COLLECTION_DEFAULT, name_.label.c_str(), value.get(), nullptr,
      &raw_error, "service", name_.service.c_str(), "account", name_.account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error) return Result::failure(keyring_error_from(error.get()));
  // A FALSE result without a GError is still reported, and it counts as unavailable.
  if (!stored)
    return Result::failure(
        {KeyringError::Kind::kUnavailable, "the keyring did not accept the item"});
  return Done{};
}

Outcome<Done, KeyringError> SecretServiceKeyring::clear() {
  GError* raw_error = nullptr;
  secret_password_clear_sync(session_schema(), nullptr, &raw_error, "service", name_.service.c_str(),
                             "account", name_.account.c_str(), nullptr);
  ErrorPtr error(raw_error);
  if (error) return Outcome<Done, KeyringError>::failure(keyring_error_from(error.get()));
  return Done{};  // FALSE without an error only means there was nothing to remove
}

}  // namespace tallyvane
