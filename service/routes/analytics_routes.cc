// Counting-phase reads of the dashboard: national drilldown, advisor
// insights and the projection.
#include "analytics/advisor.h"
#include "analytics/drilldown.h"
#include "analytics/projections.h"
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

// area_id is optional; when it is absent or empty, 0 is passed on.
void drilldown(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  int64_t area_id = 0;
  if (const std::string text = req.get_param_value("area_id"); !text.empty()) {
    size_t used = 0;
    try {
      // Parsing "12abc" stops with used = 2, which differs from the length 5, so the request gets
      // 400. A non-number or an out-of-range value throws; used is then reset to 0, which also
      // leads to 400.
      area_id = std::stoll(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size())
      throw ApiError(400, "\"area_id\" must be a whole number.", "invalid_area");
  }
  // The race and level parameters are passed through as given, for drilldown_view to interpret.
  http::send_json(res, call.service.db.with([&](storage::Database::Connection& db) {
    return analytics::drilldown_view(db, call.campaign_id, req.get_param_value("race"),
                                     req.get_param_value("level"), area_id);
  }));
}

void advisor(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](storage::Database::Connection& db) {
    // Insights are computed against the session clock's current time in milliseconds.
    return analytics::advisor_insights(db, call.campaign_id,
                                       call.service.sessions.clock().now_ms());
  }));
}

void projections(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](storage::Database::Connection& db) {
    return analytics::campaign_projection(db, call.campaign_id, req.get_param_value("race"),
                                          call.service.sessions.clock().now_ms());
  }));
}

}  // namespace

// All three reads require the dashboard.view permission.
void add_analytics_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/dashboard/drilldown)",
                  "dashboard.view", drilldown);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/advisor)", "dashboard.view",
                  advisor);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/projections)", "dashboard.view",
                  projections);
}

}  // namespace tallyvane::routes
