// One place that checks who may call a route. A handler is registered with
// the access it needs and receives the established caller; it never reads
// the Authorization header or the membership table itself. A campaign route
// that writes (anything but GET) is refused with 409 "campaign_closed" once
// its campaign is post-election or archived.
//
//   router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/stations)",
//                   "campaign.read", list_stations);
//
// Every handler is wrapped by http::json_route: an ApiError thrown anywhere
// becomes its JSON error answer.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

#include "auth/access.h"
#include "routes/context.h"

namespace tallyvane::routes {

enum class Method { Get, Post, Put, Patch, Delete };

// Pass as the capability of a campaign route that any member may call.
inline constexpr std::string_view kAnyMember{};

// A signed-in caller, not tied to a campaign.
struct UserCall {
  ServiceContext& service;
  auth::Caller caller;  // user_id, session_id
};

// A signed-in member of a campaign who holds the route's capability.
struct CampaignCall {
  ServiceContext& service;
  auth::Caller caller;  // user_id, session_id
  std::string campaign_id;
  auth::Membership membership;  // role, capabilities
};

using CampaignHandler =
    std::function<void(const CampaignCall&, const httplib::Request&, httplib::Response&)>;
using UserHandler =
    std::function<void(const UserCall&, const httplib::Request&, httplib::Response&)>;
using OpenHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
// Finds the campaign a request is about, for routes whose path names another
// record (for example an OCR result) instead of the campaign. Throws ApiError
// 404 when the record does not exist.
using CampaignOf = std::function<std::string(ServiceContext&, const httplib::Request&)>;

// The largest request body of any route: a photo (10 MiB) with room for
// its framing. JSON bodies keep their own 1 MiB limit (http/api.h).
inline constexpr size_t kMaxBodyBytes = 10 * 1024 * 1024 + 64 * 1024;

// Registers routes on a server; the router itself may go once they are added
// (the handlers keep only the service context).
class Router {
 public:
  Router(httplib::Server& server, ServiceContext& service) : server_(server), service_(service) {}

  // A campaign route: the first capture of `pattern` is the campaign id.
  // Checks the bearer token (401), the campaign (404), membership and
  // two-factor (403) and, unless it is kAnyMember, `capability` (403
  // "missing_capability") before the handler runs.
  void campaign(Method method, const std::string& pattern, std::string_view capability,
                CampaignHandler handler);
  // The same checks for a route whose campaign `campaign_of` looks up.
  void campaign(Method method, const std::string& pattern, std::string_view capability,
                CampaignOf campaign_of, CampaignHandler handler);
  // A route for any signed-in caller (401 without a valid bearer token).
  void user(Method method, const std::string& pattern, UserHandler handler);
  // A route without a bearer token, whose credential is in the request
  // itself (sign-in code, refresh token).
  void open(Method method, const std::string& pattern, OpenHandler handler);

  // After every route: bodies sent to unknown paths are counted too, then
  // answered 404.
  void refuse_unrouted_bodies();

  ServiceContext& service() { return service_; }
  // For answers that are not JSON (the approval page).
  httplib::Server& server() { return server_; }

 private:
  void add(Method method, const std::string& pattern, OpenHandler handler);

  httplib::Server& server_;
  ServiceContext& service_;
};

}  // namespace tallyvane::routes
