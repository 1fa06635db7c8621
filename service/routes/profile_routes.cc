// The signed-in user's own profile.
#include "auth/access.h"
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

http::json nullable(const std::optional<std::string>& value) {
  return value ? http::json(*value) : http::json(nullptr);
}

}  // namespace

void add_profile_routes(httplib::Server& server, ServiceContext& ctx) {
  server.Get("/api/auth/self/profile",
             http::json_route([&ctx](const httplib::Request& req, httplib::Response& res) {
               auth::Caller caller = auth::require_caller(ctx.sessions, req);
               http::json profile = ctx.db.with([&](storage::Database::Connection& db) {
                 auto row = db.prepare(
                     "SELECT id, email, phone, full_name, role, admin_tier, created_at "
                     "FROM users WHERE id = ?");
                 row.bind_all({caller.user_id});
                 if (!row.step()) throw http::ApiError(404, "No such user.", "not_found");
                 return http::json{{"user_id", row.text_at(0)},
                                   {"email", nullable(row.optional_text_at(1))},
                                   {"phone", nullable(row.optional_text_at(2))},
                                   {"full_name", nullable(row.optional_text_at(3))},
                                   {"role", row.text_at(4)},
                                   {"admin_tier", nullable(row.optional_text_at(5))},
                                   {"created_at", nullable(row.optional_text_at(6))}};
               });
               http::send_json(res, profile);
             }));
}

}  // namespace tallyvane::routes
