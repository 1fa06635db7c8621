// The floor of the start-up benchmark: one GTK 4 window of 1280 x 800 holding
// one WebKitGTK view that shows a small static page, drawn the way the host
// draws its window: where no GPU render node can be opened (Mesa would draw
// OpenGL in software), the window is drawn with cairo and the page without
// accelerated compositing, unless GSK_RENDERER is already set; with a GPU,
// WebKit's and GTK's defaults. Otherwise WebKit's defaults.
//
//   empty_window
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <webkit/webkit.h>

static gboolean accelerated_compositing = TRUE;

// Whether this process may open a DRM render node (the host asks the same).
static gboolean gpu_render_node_available(void) {
  GDir* dri = g_dir_open("/dev/dri", 0, NULL);
  if (!dri) return FALSE;
  gboolean found = FALSE;
  const char* name;
  while (!found && (name = g_dir_read_name(dri))) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    char* path = g_build_filename("/dev/dri", name, NULL);
    found = g_access(path, R_OK | W_OK) == 0;
    g_free(path);
  }
  g_dir_close(dri);
  return found;
}

// Laid out like the console's sign-in screen, with its button colour, which
// the benchmark waits for.
static const char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Static</title>"
    "<style>body{margin:0;height:100vh;display:flex;flex-direction:column;align-items:center;"
    "justify-content:center;gap:12px;font-family:sans-serif;background:#fff;color:#17202a}"
    "h1{font-size:20px;margin:0}p{margin:0;font-size:14px;color:#555}"
    "button{padding:8px 16px;border:0;border-radius:6px;background:#0e7a39;color:#fff}</style>"
    "</head><body><h1>Tallyvane</h1><p>A static page in a web view.</p>"
    "<button>Sign in</button></body></html>";

static void on_activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Static page");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitSettings* settings = webkit_settings_new();
  if (!accelerated_compositing)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new();
  webkit_web_view_set_settings(WEBKIT_WEB_VIEW(view), settings);
  g_object_unref(settings);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (!gpu_render_node_available()) {
    if (!g_getenv("GSK_RENDERER")) g_setenv("GSK_RENDERER", "cairo", TRUE);
    accelerated_compositing = FALSE;
  }
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
