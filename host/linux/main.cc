// tallyvane: the desktop host. One GTK application (single instance over
// D-Bus) with one window whose web view shows the console page.
//
//   tallyvane [--assets DIR] [--dev-server] [--diagnostics] [tallyvane://...]
//
// A second start hands its addresses to the running instance and ends.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "asset_scheme.h"
#include "build_config.h"
#include "console_host.h"
#include "content_policy.h"
#include "gio_address_opener.h"
#include "glib_handles.h"
#include "main_window.h"
#include "rendering.h"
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

// Makes the window "main" in the first instance when a start first needs it,
// and forgets it when it is destroyed.
class GtkWindows final : public WindowFactory {
 public:
  GtkWindows(const PageSettings& page, PageChannel& channel) : page_(page), channel_(channel) {}
  void attach(GtkApplication* app) { app_ = app; }

  bool has_main_window() const override { return window_.has_value(); }
  ConsoleWindow& main_window() override {
    if (window_) return *window_;
    if (!session_) session_ = persistent_network_session();
    window_.emplace(create_main_window(app_, page_, channel_, session_.get()));
    g_signal_connect_swapped(window_->window(), "destroy",
                             G_CALLBACK(+[](GtkWindows* self) { self->window_.reset(); }), this);
    return *window_;
  }
  // Closes the window and releases the page's storage session.
  void close() {
    if (window_) gtk_window_destroy(window_->window());
    session_.reset();
  }

 private:
  const PageSettings& page_;
  PageChannel& channel_;
  GtkApplication* app_ = nullptr;
  ObjectPtr<WebKitNetworkSession> session_;  // the page's storage; released when the host ends
  std::optional<GtkConsoleWindow> window_;
};

struct Host {
  Flags flags;
  SecretServiceKeyring keyring{{std::string(kVaultService), std::string(kVaultAccount),
                                "Tallyvane session"}};
  SessionVault vault{keyring};
  GioAddressOpener opener;
  PageSettings page;
  PageChannel channel{};
  // Chosen before start-up; only the first instance needs it (later starts
  // hand their addresses over and end).
  Outcome<PageSource> source = Outcome<PageSource>::failure("not chosen yet");
  bool failed = false;
  GtkWindows windows{page, channel};
  ConsoleHost console{windows};
};

std::string security_policy() {
  PolicySources sources{std::string(build_config::kApiBaseUrl),
                        std::string(build_config::kRealtimeUrl),
                        {},
                        std::string(build_config::kMapStyleUrl),
                        std::string(build_config::kGeocoderUrl)};
  for (std::string_view origin : build_config::kIdentityOrigins)
    sources.identity_origins.emplace_back(origin);
  return content_security_policy(sources);
}

// Whether this process may open a DRM render node, that is, whether Mesa has
// a GPU to draw with rather than its software rasteriser.
bool gpu_render_node_available() {
  std::unique_ptr<GDir, FreeWith<g_dir_close>> dri(g_dir_open("/dev/dri", 0, nullptr));
  if (!dri) return false;
  while (const char* name = g_dir_read_name(dri.get())) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    CharsPtr path(g_build_filename("/dev/dri", name, nullptr));
    if (g_access(path.get(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Chooses how the window and the page are drawn, before GTK starts.
void choose_renderers(Host& host) {
  const RenderingChoice choice =
      choose_rendering(gpu_render_node_available(), g_getenv("GSK_RENDERER") != nullptr);
  if (choice.cairo_window_renderer) {
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    host.opener.keep_from_children("GSK_RENDERER");
  }
  host.page.accelerated_compositing = choice.accelerated_compositing;
}

// The installed page beside the binary (../share/tallyvane/console), if any.
std::optional<std::string> installed_assets_directory() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path installed = exe.parent_path().parent_path() / "share" / "tallyvane" / "console";
  if (!fs::exists(installed / "index.html", error)) return std::nullopt;
  return installed.string();
}

// A plain start, or a second start without addresses.
void on_activate(GtkApplication*, gpointer data) { static_cast<Host*>(data)->console.on_start(); }

// Addresses opened through the tallyvane:// scheme, in the order delivered.
void on_open(GtkApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  std::vector<std::string> addresses;
  for (gint i = 0; i < count; ++i) {
    CharsPtr uri(g_file_get_uri(files[i]));
    if (uri) addresses.emplace_back(uri.get());
  }
  static_cast<Host*>(data)->console.on_addresses(addresses);
}

gint on_local_options(GApplication*, GVariantDict*, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  const Flags& flags = host.flags;
  if (flags.version) {
    std::printf("Tallyvane %s%s\n", std::string(build_config::kVersion).c_str(),
                build_config::kDevelopmentBuild ? " (development build)" : "");
    return 0;
  }
  auto source = choose_page_source(
      {build_config::kDevelopmentBuild, flags.dev_server || build_config::kUseDevServer,
       build_config::kDevServerPort,
       flags.assets != nullptr ? std::optional<std::string>(flags.assets) : std::nullopt,
       installed_assets_directory(), std::string(build_config::kBuildTreeConsoleDir)});
  host.source = std::move(source);
  choose_renderers(host);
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

  if (!host.source.ok()) {
    std::fprintf(stderr, "error while running Tallyvane desktop: %s\n",
                 host.source.error().c_str());
    host.failed = true;
    host.console.end();
    g_application_quit(app);
    return;
  }
  const PageSource& source = host.source.value();
  const Flags& flags = host.flags;
  host.page.diagnostics = flags.diagnostics;
  host.page.start_uri = source.start_uri;
  host.channel.page_origin = source.origin;
  if (!source.assets_dir.empty()) {
    // The packaged page and its security policy, served before any window asks.
    register_asset_scheme(webkit_web_context_get_default(),
                          AssetSource{source.assets_dir, security_policy()});
  }
  host.channel.vault = &host.vault;
  host.channel.opener = &host.opener;
  host.windows.attach(GTK_APPLICATION(app));
  host.channel.diagnostics = flags.diagnostics;
}

// Every way of ending (the quit shortcut, closing the window, a signal) comes
// here once the main loop has stopped: the page is closed with its window,
// the network session released, and the host stays until WebKit has written
// what the page stored.
void on_shutdown(GApplication*, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  host.console.end();
  host.windows.close();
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
  // --dev-server exists only in development builds; a release build does not
  // know the option.
  const GOptionEntry dev_entries[] = {
      {"dev-server", 0, 0, G_OPTION_ARG_NONE, &flags.dev_server,
       "Load the page from the development server on localhost", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  const GOptionEntry entries[] = {
      {"assets", 0, 0, G_OPTION_ARG_FILENAME, &flags.assets,
       "Serve the page from DIR instead of the packaged one", "DIR"},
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
  if (build_config::kDevelopmentBuild)
    g_application_add_main_option_entries(G_APPLICATION(app.get()), dev_entries);
  g_application_set_option_context_summary(G_APPLICATION(app.get()), "Tallyvane desktop console");
  g_signal_connect(app.get(), "handle-local-options", G_CALLBACK(on_local_options), &host);
  g_signal_connect(app.get(), "startup", G_CALLBACK(on_startup), &host);
  g_signal_connect(app.get(), "shutdown", G_CALLBACK(on_shutdown), &host);
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &host);
  g_signal_connect(app.get(), "open", G_CALLBACK(on_open), &host);

  int status = g_application_run(G_APPLICATION(app.get()), argc, argv);
  if (host.failed) status = 1;
  if (status != 0) std::fprintf(stderr, "error while running Tallyvane desktop\n");
  return status;
}
