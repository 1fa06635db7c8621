// The one window "main": 1280 x 800 to start, never smaller than 1024 x 700,
// holding the web view with the console page.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <string>

#include "glib_handles.h"
#include "page_channel.h"
#include "platform.h"

namespace tallyvane {

struct PageSettings {
  std::string start_uri;     // app://localhost/index.html or the development server
  bool diagnostics = false;  // page console messages to stdout, inspector enabled
  bool accelerated_compositing = true;  // false: WebKit's hardware acceleration policy "never"
};

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Website data (IndexedDB, local storage) lives in one fixed place so the
// page's data outlives restarts: $XDG_DATA_HOME/tallyvane and
// $XDG_CACHE_HOME/tallyvane.
ObjectPtr<WebKitNetworkSession> persistent_network_session();

// Creates the window for the application and starts loading the page in the
// given session. The channel is filled in and must live as long as the window.
MainWindow create_main_window(GtkApplication* app, const PageSettings& settings,
                              PageChannel& channel, WebKitNetworkSession* session);

// WebKit's network process writes what the page stores a moment after the
// page stores it, and ends only once it has written everything, after the
// last web view and network session are gone; a process that exits before
// takes it down with everything it had not written yet. Runs the main context
// until the network process has ended or `limit` has passed; false when it
// had to give up.
bool wait_for_website_data(std::chrono::milliseconds limit);

// Gives the window the focus without restoring it when it is minimised.
void focus_main_window(GtkWindow* window);

// The window "main" as the portable host sees it.
class GtkConsoleWindow final : public ConsoleWindow {
 public:
  explicit GtkConsoleWindow(MainWindow main) : main_(main) {}
  void present() override { gtk_window_present(main_.window); }
  void focus() override { focus_main_window(main_.window); }
  void emit_host_event(std::string_view event, const std::string& payload_json) override {
    tallyvane::emit_host_event(main_.view, event, payload_json);
  }
  GtkWindow* window() const { return main_.window; }

 private:
  MainWindow main_;
};

}  // namespace tallyvane
