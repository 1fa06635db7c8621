/*
 * Builds the application's one window around a WebKit web view, connects the page channel to the
 * view, and starts loading the start page. Website data is kept in a network session rooted in the
 * user's data and cache directories. focus_main_window brings that window forward later.
 */
#include "main_window.h"

#include "glib_handles.h"

namespace tallyvane {
namespace {

constexpr int kInitialWidth = 1280, kInitialHeight = 800;
constexpr int kMinimumWidth = 1024, kMinimumHeight = 700;

// Website data (IndexedDB, local storage) lives in one fixed place so the
// page's data outlives restarts: $XDG_DATA_HOME/tallyvane and
// $XDG_CACHE_HOME/tallyvane.
ObjectPtr<WebKitNetworkSession> persistent_network_session() {
  CharsPtr data(g_build_filename(g_get_user_data_dir(), "tallyvane", nullptr));
  CharsPtr cache(g_build_filename(g_get_user_cache_dir(), "tallyvane", nullptr));
  return ObjectPtr<WebKitNetworkSession>(webkit_network_session_new(data.get(), cache.get()));
}

}  // namespace

MainWindow create_main_window(GtkApplication* app, const PageSettings& settings,
                              PageChannel& channel) {
  WebKitWebContext* context = webkit_web_context_get_default();
  auto session = persistent_network_session();
  ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  ObjectPtr<WebKitSettings> web_settings(webkit_settings_new());
  // Console output to stdout and developer extras (the inspector) both follow the one diagnostics
  // flag, so a normal run has neither.
  webkit_settings_set_enable_write_console_messages_to_stdout(web_settings.get(),
                                                              settings.diagnostics);
  webkit_settings_set_enable_developer_extras(web_settings.get(), settings.diagnostics);

  // The view is built with g_object_new so that the context, network session, content manager and
  // settings are all given as construct properties.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session.get(),
                   "user-content-manager", content.get(), "settings", web_settings.get(), nullptr));
  // The view goes into the channel before connect_page_channel, so the channel can reach it as
  // soon as its handlers are attached.
  channel.view = view;
  connect_page_channel(content.get(), &channel);
  // The minimum size is set on the view, the window's only child, so GTK will not shrink the
  // window below 1024 x 700.
  gtk_widget_set_size_request(GTK_WIDGET(view), kMinimumWidth, kMinimumHeight);

  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_widget_set_name(GTK_WIDGET(window), "main");
  gtk_window_set_title(window, "Tallyvane");
  gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
  gtk_window_set_child(window, GTK_WIDGET(view));
  webkit_web_view_load_uri(view, settings.start_uri.c_str());
  return MainWindow{window, view};
}

void focus_main_window(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // A minimised window is left alone because gtk_window_present would restore it. When there is no
  // surface yet, or the window is not minimised, it is presented.
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
      (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0) {
    return;
  }
  gtk_window_present(window);
}

}  // namespace tallyvane
