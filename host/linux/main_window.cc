#include "main_window.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tallyvane {
namespace {

constexpr int kInitialWidth = 1280, kInitialHeight = 800;
constexpr int kMinimumWidth = 1024, kMinimumHeight = 700;

// How often the wait for the network process looks again.
constexpr guint kNetworkProcessPollMs = 10;

// A file that cannot be opened yields an empty string, which the callers treat as no match or no
// children.
std::string read_file(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Whether the process is WebKit's network process and has not ended yet
// (an ended child stays listed, as a zombie, until WebKit reaps it).
bool is_running_network_process(const std::string& pid) {
  // "pid (name) state ...": the name is cut to 15 characters.
  const std::string stat = read_file("/proc/" + pid + "/stat");
  // rfind finds the closing parenthesis even when the name itself contains one, and the state
  // letter sits two characters after it. Example: "123 (WebKitNetworkPr) S 1 ..." gives the name
  // "WebKitNetworkPr" and the state 'S', so the result is true.
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  // The size check keeps stat[close + 2] in range, and it also covers the empty string left by a
  // vanished process.
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
    return false;
  const std::string name = stat.substr(open + 1, close - open - 1);
  const char state = stat[close + 2];
  return name.starts_with("WebKitNetwork") && state != 'Z' && state != 'X';
}

// WebKit starts its helper processes as children of this one; each thread
// lists the children it started.
bool network_process_running() {
  std::unique_ptr<GDir, FreeWith<g_dir_close>> tasks(g_dir_open("/proc/self/task", 0, nullptr));
  // With no task directory the process counts as not running, so the wait ends at once with
  // success.
  if (!tasks) return false;
  while (const char* task = g_dir_read_name(tasks.get())) {
    const std::string children = read_file(std::string("/proc/self/task/") + task + "/children");
    std::size_t start = 0;
    // Splits the space-separated pid list: for "41 57 " the loop tries "41" and then "57". min()
    // maps a missing trailing space (npos) to the end of the string.
    while ((start = children.find_first_not_of(' ', start)) != std::string::npos) {
      const std::size_t end = std::min(children.find(' ', start), children.size());
      if (is_running_network_process(children.substr(start, end - start))) return true;
      start = end;
    }
  }
  return false;
}

// Lives on wait_for_website_data's stack and is reached by pointer from the timeout callback. This
// works because g_main_loop_run does not return until the callback has removed itself.
struct NetworkProcessWait {
  GMainLoop* loop;
  gint64 deadline;  // monotonic microseconds
  bool ended = false;
};

gboolean check_network_process(gpointer data) {
  auto& wait = *static_cast<NetworkProcessWait*>(data);
  wait.ended = !network_process_running();
  // ended holds the latest scan, so a deadline reached while the process still runs leaves it
  // false. Returning G_SOURCE_REMOVE along with the quit keeps the source from firing after the
  // wait's frame is gone.
  if (!wait.ended && g_get_monotonic_time() < wait.deadline) return G_SOURCE_CONTINUE;
  g_main_loop_quit(wait.loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

ObjectPtr<WebKitNetworkSession> persistent_network_session() {
  CharsPtr data(g_build_filename(g_get_user_data_dir(), "tallyvane", nullptr));
  CharsPtr cache(g_build_filename(g_get_user_cache_dir(), "tallyvane", nullptr));
  return ObjectPtr<WebKitNetworkSession>(webkit_network_session_new(data.get(), cache.get()));
}

MainWindow create_main_window(GtkApplication* app, const PageSettings& settings,
                              PageChannel& channel, WebKitNetworkSession* session) {
  WebKitWebContext* context = webkit_web_context_get_default();
  ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  ObjectPtr<WebKitSettings> web_settings(webkit_settings_new());
  webkit_settings_set_enable_write_console_messages_to_stdout(web_settings.get(),
                                                              settings.diagnostics);
  webkit_settings_set_enable_developer_extras(web_settings.get(), settings.diagnostics);
  if (!settings.accelerated_compositing) {
    webkit_settings_set_hardware_acceleration_policy(web_settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                   "user-content-manager", content.get(), "settings", web_settings.get(), nullptr));
  // Must be set before connect_page_channel, which connects its view signals on channel.view.
  channel.view = view;
  connect_page_channel(content.get(), &channel);
  gtk_widget_set_size_request(GTK_WIDGET(view), kMinimumWidth, kMinimumHeight);

  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_widget_set_name(GTK_WIDGET(window), "main");
  gtk_window_set_title(window, "Tallyvane");
  gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
  gtk_window_set_child(window, GTK_WIDGET(view));
  // Loaded last, after the navigation filter is connected, so that the first load also passes
  // through it.
  webkit_web_view_load_uri(view, settings.start_uri.c_str());
  return MainWindow{window, view};
}

void focus_main_window(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // The surface is null before the window is realised, and then the window is simply presented. A
  // minimised window is left alone, because gtk_window_present would restore it.
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
      (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0) {
    return;
  }
  gtk_window_present(window);
}

bool wait_for_website_data(std::chrono::milliseconds limit) {
  if (!network_process_running()) return true;
  // The loop runs on the default context, so the application's other sources keep being dispatched
  // during the wait.
  std::unique_ptr<GMainLoop, FreeWith<g_main_loop_unref>> loop(g_main_loop_new(nullptr, FALSE));
  // The deadline is in monotonic microseconds: a 3000 ms limit adds 3,000,000 to the current time.
  // The first check runs one poll interval later.
  NetworkProcessWait wait{loop.get(),
                          g_get_monotonic_time() + std::chrono::microseconds(limit).count()};
  g_timeout_add(kNetworkProcessPollMs, check_network_process, &wait);
  g_main_loop_run(loop.get());
  return wait.ended;
}

}  // namespace tallyvane
