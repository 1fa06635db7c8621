// tallyvane: the desktop host. One GTK application (single instance over
// D-Bus) with one window whose web view shows the console page.
//
//   tallyvane [--assets DIR] [--dev-server] [--diagnostics] [tallyvane://...]
//
// A second start hands its addresses to the running instance and ends.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "asset_scheme.h"
#include "build_config.h"
#include "callback_relay.h"
#include "content_policy.h"
#include "glib_handles.h"
#include "main_window.h"
#include "secret_service_keyring.h"
#include "session_vault.h"

namespace tallyvane {
namespace {

constexpr const char* kApplicationId = "com.tallyvane.desktop";

// How long a quit waits for WebKit to write the page's storage; a network
// process that takes longer is left behind rather than hang the quit.
constexpr std::chrono::milliseconds kWebsiteDataLimit{3000};

struct Flags {
  gchar* assets = nullptr;
  gboolean dev_server = FALSE;
  gboolean diagnostics = FALSE;
  gboolean version = FALSE;
  ~Flags() { g_free(assets); }
};

struct Host {
  Flags flags;
  SecretServiceKeyring keyring;
  SessionVault vault{keyring};
  PageSettings page;
  PageChannel channel{};
  ObjectPtr<WebKitNetworkSession> session;  // the page's storage; released when the host ends
  MainWindow main;
  bool ending = false;  // past the main loop: later starts get no window
};

std::string security_policy() {
  PolicySources sources{
      std::string(build_config::kApiBaseUrl), std::string(build_config::kRealtimeUrl), {}};
  for (std::string_view origin : build_config::kIdentityOrigins)
    sources.identity_origins.emplace_back(origin);
  return content_security_policy(sources);
}

// The packaged page: --assets, else an installed copy beside the binary
// (../share/tallyvane/console), else the build tree's console/dist.
std::string default_assets_directory() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path installed = exe.parent_path().parent_path() / "share" / "tallyvane" / "console";
    if (fs::exists(installed / "index.html", error)) return installed.string();
  }
  return std::string(build_config::kBuildTreeConsoleDir);
}

void ensure_window(GtkApplication* app, Host& host) {
  if (host.main.window != nullptr) return;
  if (!host.session) host.session = persistent_network_session();
  host.main = create_main_window(app, host.page, host.channel, host.session.get());
  g_signal_connect_swapped(host.main.window, "destroy", G_CALLBACK(+[](Host* h) { h->main = {}; }),
                           &host);
}

// A plain start, or a second start without addresses: bring "main" forward,
// focus first, then un-minimise (gtk_window_present does both in that order).
void on_activate(GtkApplication* app, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (host.ending) return;
  ensure_window(app, host);
  gtk_window_present(host.main.window);
}

// Addresses opened through the tallyvane:// scheme, in the order delivered:
// each one with a "code" becomes a desktop-auth-callback event, then "main"
// gets the focus (it is not un-minimised).
void on_open(GtkApplication* app, GFile** files, gint count, const gchar*, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (host.ending) return;
  const bool first_start = host.main.window == nullptr;
  ensure_window(app, host);
  if (first_start) gtk_window_present(host.main.window);
  for (gint i = 0; i < count; ++i) {
    CharsPtr uri(g_file_get_uri(files[i]));
    if (!uri) continue;
    const auto code = sign_in_code(uri.get());
    if (!code) continue;
    emit_host_event(host.main.view, kAuthCallbackEvent, nlohmann::json(*code).dump());
    focus_main_window(host.main.window);
  }
}

gint on_local_options(GApplication*, GVariantDict*, gpointer data) {
  const Flags& flags = static_cast<Host*>(data)->flags;
  if (flags.version) {
    std::printf("Tallyvane %s\n", std::string(build_config::kVersion).c_str());
    return 0;
  }
  if (!gtk_init_check()) {
    std::fprintf(stderr,
                 "error while running Tallyvane desktop: no display to open the window on\n");
    return 1;
  }
  return -1;  // go on starting
}

// A termination request (a session ending, kill, Control+C in a terminal)
// quits like the quit shortcut does, so the page's storage is written first.
gboolean on_quit_signal(gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return G_SOURCE_CONTINUE;
}

// Runs once in the first instance, before any window: the quit shortcut and
// signals, and where the page comes from.
void on_startup(GApplication* app, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  const char* quit_keys[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.quit", quit_keys);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, on_quit_signal, app);

  const Flags& flags = host.flags;
  host.page.diagnostics = flags.diagnostics;
  if (flags.dev_server || build_config::kUseDevServer) {
    host.channel.page_origin = "http://localhost:" + std::to_string(build_config::kDevServerPort);
    host.page.start_uri = host.channel.page_origin + "/";
  } else {
    // The packaged page and its security policy, served before any window asks.
    register_asset_scheme(
        webkit_web_context_get_default(),
        AssetSource{flags.assets != nullptr ? flags.assets : default_assets_directory(),
                    security_policy()});
    host.channel.page_origin = kAssetOrigin;
    host.page.start_uri = std::string(kAssetOrigin) + "/index.html";
  }
  host.channel.vault = &host.vault;
  host.channel.diagnostics = flags.diagnostics;
}

// Every way of ending (the quit shortcut, closing the window, a signal) comes
// here once the main loop has stopped: the page is closed with its window,
// the network session released, and the host stays until WebKit has written
// what the page stored.
void on_shutdown(GApplication*, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  host.ending = true;
  if (host.main.window != nullptr) gtk_window_destroy(host.main.window);
  host.session.reset();
  if (!wait_for_website_data(kWebsiteDataLimit)) {
    std::fprintf(stderr, "tallyvane: quit before WebKit finished writing the page's storage\n");
  }
}

}  // namespace
}  // namespace tallyvane

int main(int argc, char** argv) {
  using namespace tallyvane;
  Host host;
  Flags& flags = host.flags;
  const GOptionEntry entries[] = {
      {"assets", 0, 0, G_OPTION_ARG_FILENAME, &flags.assets,
       "Serve the page from DIR instead of the packaged one", "DIR"},
      {"dev-server", 0, 0, G_OPTION_ARG_NONE, &flags.dev_server,
       "Load the page from the development server on localhost", nullptr},
      {"diagnostics", 0, 0, G_OPTION_ARG_NONE, &flags.diagnostics,
       "Write the page's console messages to stdout and enable the web inspector", nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &flags.version, "Print the version and exit", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };

  // Single instance: the first start owns the name on the session bus; later
  // starts forward "activate" or "open" to it and end. The update service is
  // left out: it would be inactive and never contact anything.
  ObjectPtr<GtkApplication> app(gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN));
  g_application_add_main_option_entries(G_APPLICATION(app.get()), entries);
  g_application_set_option_context_summary(G_APPLICATION(app.get()), "Tallyvane desktop console");
  g_signal_connect(app.get(), "handle-local-options", G_CALLBACK(on_local_options), &host);
  g_signal_connect(app.get(), "startup", G_CALLBACK(on_startup), &host);
  g_signal_connect(app.get(), "shutdown", G_CALLBACK(on_shutdown), &host);
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &host);
  g_signal_connect(app.get(), "open", G_CALLBACK(on_open), &host);

  const int status = g_application_run(G_APPLICATION(app.get()), argc, argv);
  if (status != 0) std::fprintf(stderr, "error while running Tallyvane desktop\n");
  return status;
}
