// The signed-in user's own profile.
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

// Turns an absent value into JSON null, so the key is still present in the reply.
http::json nullable(const std::optional<std::string>& value) {
  return value ? http::json(*value) : http::json(nullptr);
}

// Reads the caller's own users row and answers 404 when that id has no row. Email, phone, full
// name, admin tier and creation time may come back as null, while user_id and role are always read
// as text.
void own_profile(const UserCall& call, const httplib::Request&, httplib::Response& res) {
  http::json profile = call.service.db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare(
        "SELECT id, email, phone, full_name, role, admin_tier, created_at "
        "FROM users WHERE id = ?");
    row.bind_all({call.caller.user_id});
    if (!row.step()) throw ApiError(404, "No such user.", "not_found");
    return http::json{{"user_id", row.text_at(0)},
                      {"email", nullable(row.optional_text_at(1))},
                      {"phone", nullable(row.optional_text_at(2))},
                      {"full_name", nullable(row.optional_text_at(3))},
                      {"role", row.text_at(4)},
                      {"admin_tier", nullable(row.optional_text_at(5))},
                      {"created_at", nullable(row.optional_text_at(6))}};
  });
  http::send_json(res, profile);
}

}  // namespace

void add_profile_routes(Router& router) {
  // A user route on a fixed path, so a caller can only ever read their own profile.
  router.user(Method::Get, "/api/auth/self/profile", own_profile);
}

}  // namespace tallyvane::routes
