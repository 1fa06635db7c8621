/*
 * Checks that the directory holds an index.html, mounts the directory's canonical path at the
 * server's root and adds content types for source maps, web manifests, GeoJSON and ES modules.
 * Returns an error text for the command line, or an empty string on success.
 */
#include "http/console_files.h"

namespace tallyvane::http {

std::string mount_console(httplib::Server& server, const std::filesystem::path& dir) {
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable directory from throwing; such a
  // directory reads as holding no index.html.
  if (!std::filesystem::is_regular_file(dir / "index.html", ec)) {
    return "--console " + dir.string() + " holds no index.html (build the console first)";
  }
  // The router rejects paths that climb out of the directory ("..").
  if (!server.set_mount_point("/", std::filesystem::canonical(dir, ec).string())) {
    return "cannot serve " + dir.string();
  }
  server.set_file_extension_and_mimetype_mapping("map", "application/json");
  server.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
  server.set_file_extension_and_mimetype_mapping("geojson", "application/geo+json");
  server.set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
  return {};
}

}  // namespace tallyvane::http
