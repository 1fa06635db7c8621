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
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, finish_open,
                                          new Done(std::move(done)));
}

}  // namespace tallyvane
