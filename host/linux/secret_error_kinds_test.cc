/*
 * Checks that keyring_error_from sorts GErrors from the D-Bus, GIO, spawn, libsecret and file
 * domains into unavailable or failure while keeping the message text. It also checks that
 * describe_keyring_error puts each kind's phrase before that text.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "glib_handles.h"
#include "secret_service_keyring.h"
#include "session_vault.h"

namespace tallyvane {
namespace {

struct ErrorCase {
  GQuark domain;
  int code;
  KeyringError::Kind kind;
};

TEST(SecretErrorKinds, UnreachableLockedOrRefusedStoresAreAccessFailures) {
  using Kind = KeyringError::Kind;
  // G_IO_ERROR codes count as unavailable except INVALID_DATA and INVALID_ARGUMENT. libsecret
  // errors other than IS_LOCKED count as failures.
  const ErrorCase cases[] = {
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, Kind::kUnavailable},
      {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, Kind::kUnavailable},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, Kind::kUnavailable},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, Kind::kUnavailable},  // no bus socket
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, Kind::kUnavailable},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, Kind::kUnavailable},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, Kind::kUnavailable},    // a dismissed prompt
      {G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, Kind::kUnavailable},  // bus autolaunch failed
      {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, Kind::kUnavailable},
      {SECRET_ERROR, SECRET_ERROR_PROTOCOL, Kind::kFailure},
      {SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, Kind::kFailure},
      {G_IO_ERROR, G_IO_ERROR_INVALID_DATA, Kind::kFailure},
      {G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, Kind::kFailure},
      {G_FILE_ERROR, G_FILE_ERROR_NOSPC, Kind::kFailure},
  };
  for (const auto& c : cases) {
    // The code goes into the text so that each row's message differs, and a mixed-up row shows in
    // the second check.
    ErrorPtr error(g_error_new(c.domain, c.code, "system text %d", c.code));
    const KeyringError sorted = keyring_error_from(error.get());
    // The streamed domain name and code identify the row that failed.
    EXPECT_EQ(sorted.kind, c.kind) << g_quark_to_string(c.domain) << " " << c.code;
    EXPECT_EQ(sorted.system_message, "system text " + std::to_string(c.code));
  }
}

TEST(SecretErrorKinds, TextsNameTheKindBeforeTheSystemText) {
  ErrorPtr locked(
      g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "Collection is locked"));
  // A locked collection is an access problem and a protocol error is a store failure, so each gets
  // a different lead-in.
  EXPECT_EQ(describe_keyring_error(keyring_error_from(locked.get())),
            "Couldn't access platform secure storage: Collection is locked");
  ErrorPtr protocol(g_error_new_literal(SECRET_ERROR, SECRET_ERROR_PROTOCOL, "Bad reply"));
  EXPECT_EQ(describe_keyring_error(keyring_error_from(protocol.get())),
            "Platform secure storage failure: Bad reply");
}

}  // namespace
}  // namespace tallyvane
