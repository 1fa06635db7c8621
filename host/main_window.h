// The one window "main": 1280 x 800 to start, never smaller than 1024 x 700,
// holding the web view with the console page.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "page_channel.h"

namespace tallyvane {

struct PageSettings {
  std::string start_uri;     // app://localhost/index.html or the development server
  bool diagnostics = false;  // page console messages to stdout, inspector enabled
};

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Creates the window for the application and starts loading the page. The
// channel is filled in and must live as long as the window.
MainWindow create_main_window(GtkApplication* app, const PageSettings& settings,
                              PageChannel& channel);

// Gives the window the focus without restoring it when it is minimised.
void focus_main_window(GtkWindow* window);

}  // namespace tallyvane
