// Code exchange and refresh for the desktop console. Neither takes a bearer
// token: the code with its verifier, or the refresh token, is the credential.
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

// Turns a grant from the session store into the JSON answer. Both token routes send the same four
// members.
http::json grant_body(const auth::TokenGrant& grant) {
  return {{"access_token", grant.access_token},
          {"refresh_token", grant.refresh_token},
          {"expires_in", grant.expires_in},
          {"session_id", grant.session_id}};
}

// Keeps clients and proxies from caching the answer, since it carries tokens. Both routes call it
// before send_json.
void no_store(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Pragma", "no-cache");
}

}  // namespace

void add_token_routes(Router& router) {
  ServiceContext& service = router.service();
  // The lambdas capture the service by reference, so the ServiceContext must outlive the router's
  // handlers. The code and its verifier are both read with required_text before exchange_code
  // judges whether they match.
  router.open(Method::Post, "/api/tallyvane/desktop/token",
              [&service](const httplib::Request& req, httplib::Response& res) {
                http::json body = http::parse_object_body(req);
                std::string code = http::required_text(body, "code");
                std::string verifier = http::required_text(body, "code_verifier");
                no_store(res);
                http::send_json(res, grant_body(service.sessions.exchange_code(code, verifier)));
              });

  // Refresh takes only the refresh token. The new grant comes back in the same shape as the code
  // exchange.
  router.open(Method::Post, "/api/tallyvane/desktop/refresh",
              [&service](const httplib::Request& req, httplib::Response& res) {
                http::json body = http::parse_object_body(req);
                std::string refresh_token = http::required_text(body, "refresh_token");
                no_store(res);
                http::send_json(res, grant_body(service.sessions.refresh(refresh_token)));
              });
}

}  // namespace tallyvane::routes
