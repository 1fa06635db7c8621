/*
 * Puts two hooks on the server. An OPTIONS handler on every path answers preflights, and a
 * post-routing handler adds the allow-origin headers to the other answers. Both hooks read the
 * port through a callback each time a request arrives, so they can be installed before the server
 * is bound. Both judge the Origin header with is_allowed_origin.
 */
#include "http/cors.h"

#include "http/api.h"
#include "http/own_address.h"

namespace tallyvane::http {

namespace {

constexpr const char* kAllowedMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
constexpr const char* kAllowedHeaders =
    "Authorization, Content-Type, X-Upload-Chunk-Type, x-upsert";
constexpr const char* kExposedHeaders = "Content-Disposition";

}  // namespace

bool is_allowed_origin(const std::string& origin, int port, bool dev_server) {
  if (origin == "app://localhost") return true;
  if (dev_server && (origin == "http://localhost:5173" || origin == "http://127.0.0.1:5173")) {
    return true;
  }
  return is_own_origin(origin, port);
}

void install_cors(httplib::Server& server, std::function<int()> port, bool dev_server) {
  server.Options(R"(.*)", [port, dev_server](const httplib::Request& req, httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    // A request without an Origin header is a plain OPTIONS request, not a preflight, so it gets
    // the method list and no CORS headers.
    if (origin.empty()) {
      res.status = 204;
      res.set_header("Allow", kAllowedMethods);
      return;
    }
    // A refused origin gets a 403 with no Access-Control headers, so the browser blocks the real
    // request.
    if (!is_allowed_origin(origin, port(), dev_server)) {
      send_error(res, 403, "This origin may not call the local service.", "origin_not_allowed");
      return;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", kAllowedMethods);
    res.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
    res.set_header("Access-Control-Max-Age", "600");
  });

  server.set_post_routing_handler([port, dev_server](const httplib::Request& req,
                                                     httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    // Vary is set on every answer, even when the origin is absent or refused, because the headers
    // of this answer depend on Origin.
    res.set_header("Vary", "Origin");
    if (origin.empty() || !is_allowed_origin(origin, port(), dev_server)) return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Expose-Headers", kExposedHeaders);
  });
}

}  // namespace tallyvane::http
