/*
 * Decides whether a Host, Origin or Referer names the service's own loopback address at the bound
 * port. It also installs a pre-routing guard that answers 421 to any other Host. Each check fails
 * while the port is 0 or negative, that is, before the service is bound. The name in a Host is
 * compared without regard to case, while origins must match exactly.
 */
#include "http/own_address.h"

#include <string>

#include "http/api.h"

namespace tallyvane::http {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; every other byte is compared as it is.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Splits "<name>:<port>" and checks both parts.
bool names_own_address(std::string_view authority, int port) {
  // rfind takes the last colon, so "localhost:8080" splits into "localhost" and "8080". A missing
  // port, or one with a leading zero, fails the text comparison.
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  if (authority.substr(colon + 1) != std::to_string(port)) return false;
  const std::string_view name = authority.substr(0, colon);
  return name == "127.0.0.1" || equals_ignoring_case(name, "localhost");
}

}  // namespace

bool is_own_host(std::string_view host, int port) {
  return port > 0 && names_own_address(host, port);
}

bool is_own_origin(std::string_view origin, int port) {
  static constexpr std::string_view kScheme = "http://";
  if (port <= 0 || !origin.starts_with(kScheme)) return false;
  const std::string_view authority = origin.substr(kScheme.size());
  // Browsers send origins in lower case.
  return authority == "127.0.0.1:" + std::to_string(port) ||
         authority == "localhost:" + std::to_string(port);
}

bool is_own_referer(std::string_view referer, int port) {
  const size_t path = referer.find('/', std::string_view("http://").size());
  return path != std::string_view::npos && is_own_origin(referer.substr(0, path), port);
}

void install_host_guard(
    httplib::Server& server, std::function<int()> port,
    std::function<bool(const httplib::Request&, httplib::Response&)> first) {
  server.set_pre_routing_handler(
      [port = std::move(port), first = std::move(first)](const httplib::Request& req,
                                                         httplib::Response& res) {
        // first runs before the Host check, so a request it answers is never refused for its Host.
        if (first && first(req, res)) return httplib::Server::HandlerResponse::Handled;
        if (is_own_host(req.get_header_value("Host"), port())) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        // The message uses the bound port, so the client is told the addresses it would have been
        // accepted on.
        send_error(res, 421,
                   "This service answers only at 127.0.0.1:" + std::to_string(port()) +
                       " or localhost:" + std::to_string(port()) + ".",
                   "host_not_allowed");
        return httplib::Server::HandlerResponse::Handled;
      });
}

}  // namespace tallyvane::http
