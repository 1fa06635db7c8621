/*
 * Answers requests on the app scheme from files under a configured directory. serve maps the
 * request path to a file through asset_file, reads the file whole, and hands it to respond.
 * respond builds a WebKit response carrying the status, Content-Type, the stored security policy
 * and nosniff. A request that resolves to no regular file inside the directory, or whose file
 * can't be read, gets a 404 with the same headers.
 */
#include "asset_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "asset_paths.h"
#include "glib_handles.h"

namespace tallyvane {
namespace {

namespace fs = std::filesystem;

// Does not take the body: the memory stream holds its own reference, so callers keep and release
// theirs.
void respond(WebKitURISchemeRequest* request, const AssetSource& source, guint status,
             const char* content_type, GBytes* body) {
  const gsize length = g_bytes_get_size(body);
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Content-Security-Policy", source.security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  // After the headers, which replace what was set before.
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_not_found(WebKitURISchemeRequest* request, const AssetSource& source) {
  static constexpr char kBody[] = "Not found";
  std::unique_ptr<GBytes, FreeWith<g_bytes_unref>> body(
      g_bytes_new_static(kBody, sizeof kBody - 1));
  respond(request, source, 404, "text/plain", body.get());
}

// The file for a request, or nullopt when it is not a regular file inside the
// asset directory (symbolic links that lead outside are refused too).
std::optional<fs::path> asset_file(const AssetSource& source, const char* uri, const char* path) {
  if (uri == nullptr || path == nullptr || !g_str_has_prefix(uri, "app://localhost/"))
    return std::nullopt;
  const auto relative = asset_relative_path(path);
  if (!relative) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::canonical(source.directory, error);
  if (error) return std::nullopt;
  const fs::path file = fs::canonical(root / *relative, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // Compares whole path components, so with root /srv/app a file /srv/application/x is refused
  // where a string prefix test would pass it; canonical has already resolved links and dot
  // segments on both sides.
  const auto [root_end, unused] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (root_end != root.end()) return std::nullopt;
  return file;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const AssetSource*>(data);
  const auto file = asset_file(source, webkit_uri_scheme_request_get_uri(request),
                               webkit_uri_scheme_request_get_path(request));
  if (!file) {
    respond_not_found(request, source);
    return;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
    respond_not_found(request, source);
    return;
  }
  // The GBytes takes over the buffer from g_file_get_contents and frees it when its last reference
  // goes.
  std::unique_ptr<GBytes, FreeWith<g_bytes_unref>> body(g_bytes_new_take(contents, length));
  const std::string content_type(content_type_for(file->filename().string()));
  respond(request, source, 200, content_type.c_str(), body.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetSource source) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  // One heap copy of the source lives as long as WebKit keeps the handler, and the destroy
  // callback deletes it.
  webkit_web_context_register_uri_scheme(
      context, kAssetScheme, serve, new AssetSource(std::move(source)),
      [](gpointer data) { delete static_cast<AssetSource*>(data); });
}

}  // namespace tallyvane
