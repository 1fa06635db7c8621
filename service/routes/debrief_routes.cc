// The debrief report of a campaign (analytics/debrief.h), for any member who
// may read the campaign.
#include "analytics/debrief.h"
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

void debrief(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](storage::Database::Connection& db) {
    return analytics::debrief_report(db, call.campaign_id, call.service.sessions.clock().now_ms());
  }));
}

}  // namespace

void add_debrief_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/debrief)", "campaign.read",
                  debrief);
}

}  // namespace tallyvane::routes
