// Campaign notifications: the bell's count (optionally only those newer than
// a time) and the list, newest first.
#include "core/timefmt.h"
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

void list_notifications(const CampaignCall& call, const httplib::Request& req,
                        httplib::Response& res) {
  storage::Database& database = call.service.db;
  // With count=only the handler answers with just a number and returns early; otherwise it falls
  // through to the full list. A "since" that parse_iso rejects is a 400 rather than being ignored,
  // and without "since" the bound stays INT64_MIN so every notification of the campaign is
  // counted.
  if (req.get_param_value("count") == "only") {
    int64_t since_ms = INT64_MIN;
    if (req.has_param("since")) {
      auto parsed = parse_iso(req.get_param_value("since"));
      if (!parsed) throw ApiError(400, "\"since\" must be an ISO 8601 time.", "invalid_request");
      since_ms = *parsed;
    }
    // The comparison is strictly greater than, so a notification stamped exactly at "since" is
    // left out: with since at 1000 ms, rows at 1000 and 1001 count as 1.
    int64_t count = database.with([&](storage::Database::Connection& db) {
      auto row =
          db.prepare("SELECT count(*) FROM notifications WHERE campaign_id = ? AND created_ms > ?");
      row.bind_all({call.campaign_id, since_ms});
      row.step();
      return row.int_at(0);
    });
    http::send_json(res, {{"count", count}});
    return;
  }

  // Rows sharing a created_ms fall back to id ascending, so their order stays stable between
  // calls.
  http::json list = database.with([&](storage::Database::Connection& db) {
    auto rows = db.prepare(
        "SELECT id, type, title, body, created_ms FROM notifications "
        "WHERE campaign_id = ? ORDER BY created_ms DESC, id");
    rows.bind_all({call.campaign_id});
    http::json out = http::json::array();
    while (rows.step()) {
      http::json item = {{"id", rows.text_at(0)},
                         {"type", rows.text_at(1)},
                         {"title", rows.text_at(2)},
                         {"created_at", iso_utc(rows.int_at(4))}};
      // A NULL body leaves the "body" key out of the item instead of sending null.
      if (!rows.is_null(3)) item["body"] = rows.text_at(3);
      out.push_back(std::move(item));
    }
    return out;
  });
  http::send_json(res, {{"notifications", std::move(list)}});
}

}  // namespace

void add_notification_routes(Router& router) {
  // Reading the count or the list needs the "campaign.read" capability on the campaign captured
  // from the path.
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/notifications)", "campaign.read",
                  list_notifications);
}

}  // namespace tallyvane::routes
