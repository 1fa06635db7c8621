/*
 * Opens a URL in its default application asynchronously: open puts the completion callback on the
 * heap and passes it as user data, and finish_open takes it back, reporting nullopt on launch or a
 * message otherwise.
 */
#include "gio_address_opener.h"

#include <gio/gio.h>

#include <memory>

#include "glib_handles.h"

namespace tallyvane {
namespace {

void finish_open(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<AddressOpener::Done> done(static_cast<AddressOpener::Done*>(data));
  GError* raw_error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
  ErrorPtr error(raw_error);
  if (launched) {
    (*done)(std::nullopt);
    return;
  }
  (*done)(std::string("Couldn't open the address: ") +
          (error ? error->message : "no application handles it"));
}

}  // namespace

void GioAddressOpener::open(const std::string& url, Done done) {
  ObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  // Removes each kept-back variable from the launch context's environment only, leaving the host's
  // own environment as it is.
  for (const std::string& name : private_variables_)
    g_app_launch_context_unsetenv(context.get(), name.c_str());
  g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, finish_open,
                                          new Done(std::move(done)));
}

}  // namespace tallyvane
