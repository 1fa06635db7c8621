// Parties whose slates the caller takes part in.
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

// Keeps parties for which the caller is a member of at least one campaign with that
// party_account_id, sorted by name. child_count counts all of the party's campaigns, not only the
// caller's: a member of 1 of 3 sees 3.
void list_parties(const UserCall& call, const httplib::Request&, httplib::Response& res) {
  http::json parties = call.service.db.with([&](storage::Database::Connection& db) {
    auto rows = db.prepare(R"sql(
      SELECT p.id, p.name,
             (SELECT count(*) FROM campaigns c WHERE c.party_account_id = p.id)
      FROM parties p
      WHERE EXISTS (SELECT 1 FROM campaigns c
                    JOIN memberships m ON m.campaign_id = c.id
                    WHERE c.party_account_id = p.id AND m.user_id = ?)
      ORDER BY p.name)sql");
    rows.bind_all({call.caller.user_id});
    http::json list = http::json::array();
    while (rows.step()) {
      list.push_back(
          {{"id", rows.text_at(0)}, {"name", rows.text_at(1)}, {"child_count", rows.int_at(2)}});
    }
    return list;
  });
  http::send_json(res, {{"parties", std::move(parties)}});
}

}  // namespace

void add_party_routes(Router& router) {
  // A user route: there is no campaign in the path, so the caller's user_id alone scopes the
  // query.
  router.user(Method::Get, "/api/tallyvane/parties", list_parties);
}

}  // namespace tallyvane::routes
