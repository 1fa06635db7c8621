/*
 * Wraps each route handler in the checks its kind of route needs, then registers it on the HTTP
 * server. A campaign route first authenticates the caller from the Authorization header, then
 * finds the campaign id (a path capture, or a lookup the route supplies), then requires membership
 * with the route's capability, then requires an open campaign for any method but GET, and only
 * then calls the handler with a CampaignCall. A user route only authenticates, and an open route
 * runs as given. Every route passes through add, which adds the JSON wrapping and, for methods
 * with bodies, a second handler that counts the body bytes.
 */
#include "routes/router.h"

#include <stdexcept>

#include "http/api.h"
#include "http/request_limits.h"

namespace tallyvane::routes {

namespace {

// The campaign id is the first capture of every campaign route.
std::string campaign_in_path(ServiceContext&, const httplib::Request& req) {
  // Used when a route supplies no lookup of its own.
  return http::path_param(req, 1);
}

// Fails the request when the Authorization header does not name a valid session.
auth::Caller caller_of(ServiceContext& service, const httplib::Request& req) {
  return auth::require_caller(service.sessions, req.get_header_value("Authorization"));
}

}  // namespace

void Router::campaign(Method method, const std::string& pattern, std::string_view capability,
                      CampaignHandler handler) {
  // Checks at registration only that some capture group exists, not that the first one is the
  // campaign id.
  if (pattern.find('(') == std::string::npos) {
    throw std::logic_error("campaign route without a campaign id capture: " + pattern);
  }
  campaign(method, pattern, capability, campaign_in_path, std::move(handler));
}

void Router::campaign(Method method, const std::string& pattern, std::string_view capability,
                      CampaignOf campaign_of, CampaignHandler handler) {
  // The service is captured by reference, so it must outlive the server; the capability is copied
  // into a string because the view it came from might not last.
  add(method, pattern,
      [&service = service_, needed = std::string(capability), campaign_of = std::move(campaign_of),
       writes = method != Method::Get,
       handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // Order matters: a campaign lookup that queries the database runs only for an
        // authenticated caller, and membership is checked before the open-campaign test and the
        // handler.
        auth::Caller caller = caller_of(service, req);
        std::string campaign_id = campaign_of(service, req);
        auth::Membership membership = auth::require_member(service.db, caller, campaign_id, needed);
        // Every method but GET counts as a write and is refused on a campaign that is not open.
        if (writes) auth::require_open_campaign(membership);
        const CampaignCall call{.service = service,
                                .caller = std::move(caller),
                                .campaign_id = std::move(campaign_id),
                                .membership = std::move(membership)};
        handler(call, req, res);
      });
}

// Authenticates the caller only; no campaign or capability is checked.
void Router::user(Method method, const std::string& pattern, UserHandler handler) {
  add(method, pattern,
      [&service = service_, handler = std::move(handler)](const httplib::Request& req,
                                                          httplib::Response& res) {
        const UserCall call{.service = service, .caller = caller_of(service, req)};
        handler(call, req, res);
      });
}

// Registers the handler with no authentication.
void Router::open(Method method, const std::string& pattern, OpenHandler handler) {
  add(method, pattern, std::move(handler));
}

void Router::add(Method method, const std::string& pattern, OpenHandler handler) {
  // Every kind of route ends here, wrapped by json_route before it is registered.
  httplib::Server::Handler wrapped = http::json_route(std::move(handler));
  if (method == Method::Get) {
    server_.Get(pattern, std::move(wrapped));
    return;
  }
  // Bodies are read by the route, counted as they arrive (chunked ones too);
  // the plain handler serves the same route for a request without a body
  // (a DELETE, for one), which the library sends past content readers.
  auto counted = http::with_counted_body(wrapped, kMaxBodyBytes);
  switch (method) {
    case Method::Post:
      server_.Post(pattern, std::move(counted));
      server_.Post(pattern, std::move(wrapped));
      break;
    case Method::Put:
      server_.Put(pattern, std::move(counted));
      server_.Put(pattern, std::move(wrapped));
      break;
    case Method::Patch:
      server_.Patch(pattern, std::move(counted));
      server_.Patch(pattern, std::move(wrapped));
      break;
    case Method::Delete:
      server_.Delete(pattern, std::move(counted));
      server_.Delete(pattern, std::move(wrapped));
      break;
    // Unreachable: GET returned above.
    case Method::Get:
      break;
  }
}

// Must run after every other route is registered, since these patterns match any path; GET is left
// out.
void Router::refuse_unrouted_bodies() {
  // Registered last: a body sent to no route is still counted, then 404.
  auto not_found = http::with_counted_body(
      [](const httplib::Request&, httplib::Response& res) {
        http::send_error(res, 404, "Not found.", "not_found");
      },
      kMaxBodyBytes);
  server_.Post(".*", not_found);
  server_.Put(".*", not_found);
  server_.Patch(".*", not_found);
  server_.Delete(".*", not_found);
}

}  // namespace tallyvane::routes
