// Parties whose slates the caller takes part in.
#include "auth/access.h"
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

void add_party_routes(httplib::Server& server, ServiceContext& ctx) {
  server.Get("/api/tallyvane/parties",
             http::json_route([&ctx](const httplib::Request& req, httplib::Response& res) {
               auth::Caller caller = auth::require_caller(ctx.sessions, req);
               http::json parties = ctx.db.with([&](storage::Database::Connection& db) {
                 auto rows = db.prepare(R"sql(
                   SELECT p.id, p.name,
                          (SELECT count(*) FROM campaigns c WHERE c.party_account_id = p.id)
                   FROM parties p
                   WHERE EXISTS (SELECT 1 FROM campaigns c
                                 JOIN memberships m ON m.campaign_id = c.id
                                 WHERE c.party_account_id = p.id AND m.user_id = ?)
                   ORDER BY p.name)sql");
                 rows.bind_all({caller.user_id});
                 http::json list = http::json::array();
                 while (rows.step()) {
                   list.push_back({{"id", rows.text_at(0)},
                                   {"name", rows.text_at(1)},
                                   {"child_count", rows.int_at(2)}});
                 }
                 return list;
               });
               http::send_json(res, {{"parties", std::move(parties)}});
             }));
}

}  // namespace tallyvane::routes
