// A campaign route whose handler receives the checked caller: the bearer
// token, the membership and the capability are checked before it runs.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "auth/access.h"
#include "http/api.h"
#include "server/context.h"

namespace tallyvane::routes {

// What a handler added by add_campaign_route receives: the context, the checked caller, the
// campaign id and the membership, all filled in before the handler runs.
struct StationsCall {
  ServiceContext& service;
  auth::Caller caller;
  std::string campaign_id;
  auth::Membership membership;
};

using StationsHandler =
    std::function<void(const StationsCall&, const httplib::Request&, httplib::Response&)>;

inline void add_campaign_route(httplib::Server& server, ServiceContext& ctx,
                               const std::string& method, const std::string& pattern,
                               const std::string& capability, StationsHandler handler) {
  // ctx is captured by reference, so the context must outlive the server; capability is copied
  // into the wrapper and handler is moved into it.
  auto wrapped = http::json_route([&ctx, capability, handler = std::move(handler)](
                                      const httplib::Request& req, httplib::Response& res) {
    // The caller is checked first, so a missing or bad token fails before any membership lookup.
    auth::Caller caller = auth::require_caller(ctx.sessions, req);
    // The campaign id is the first capture group, so every pattern passed here must capture it
    // first.
    std::string campaign_id = http::path_param(req, 1);
    auth::Membership membership = auth::require_member(ctx.db, caller, campaign_id, capability);
    handler(StationsCall{ctx, std::move(caller), std::move(campaign_id), std::move(membership)},
            req, res);
  });
  // Any method other than GET or POST is registered as PUT.
  if (method == "GET") server.Get(pattern, wrapped);
  else if (method == "POST") server.Post(pattern, wrapped);
  else server.Put(pattern, wrapped);
}

}  // namespace tallyvane::routes
