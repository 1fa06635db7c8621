// Feature flags. The local service switches on every flag the console asks
// about that it knows; unknown flags are off.
#include <array>
#include <string_view>

#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

constexpr std::array<std::string_view, 1> kEnabledFlags = {"party_multirace_enabled"};

bool is_enabled(std::string_view flag) {
  for (std::string_view known : kEnabledFlags) {
    if (known == flag) return true;
  }
  return false;
}

void evaluate_flag(const UserCall&, const httplib::Request& req, httplib::Response& res) {
  std::string flag = http::path_param(req, 1);
  http::send_json(res, {{"flag", flag}, {"enabled", is_enabled(flag)}});
}

}  // namespace

void add_flag_routes(Router& router) {
  router.user(Method::Get, R"(/api/flags/evaluate/([^/]+))", evaluate_flag);
}

}  // namespace tallyvane::routes
