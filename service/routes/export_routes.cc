// Exports of the live tally: narrative report, CSV and PDF briefing. Every
// one needs the "export" capability and honours the same filters.
#include <map>

#include "analytics/exports.h"
#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

// Only these query parameters reach the export filter. Any other parameter in the request is
// ignored.
constexpr const char* kFilterParams[] = {"level", "area_id",    "since",
                                         "until", "candidates", "race"};

// Only parameters that are present get a key in the map, so an absent filter and an empty one stay
// distinct. The figures are computed with the parsed filter on the same connection.
analytics::ExportFigures figures_for(const CampaignCall& call, const httplib::Request& req,
                                     storage::Database::Connection& db) {
  std::map<std::string, std::string> query;
  for (const char* name : kFilterParams) {
    if (req.has_param(name)) query[name] = req.get_param_value(name);
  }
  return analytics::export_figures(db, call.campaign_id,
                                   analytics::parse_export_filter(db, call.campaign_id, query));
}

void attach(httplib::Response& res, const std::string& body, const char* content_type,
            const std::string& name) {
  res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  // no-store keeps the browser from storing a copy of the export.
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, content_type);
}

void report(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  // The time is read before the database lock is taken.
  const int64_t now = call.service.sessions.clock().now_ms();
  http::send_json(res, call.service.db.with([&](storage::Database::Connection& db) {
    return analytics::election_report(figures_for(call, req, db), now);
  }));
}

void csv(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const int64_t now = call.service.sessions.clock().now_ms();
  // Only the figures are read under the lock. The CSV is built after the lock is released.
  auto figures = call.service.db.with(
      [&](storage::Database::Connection& db) { return figures_for(call, req, db); });
  // The file name uses the parsed filter's level, so it names the level that was actually applied.
  attach(res, analytics::export_csv(figures), "text/csv; charset=utf-8",
         analytics::export_file_name(call.campaign_id, figures.filter.level, "csv", now));
}

void pdf(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const int64_t now = call.service.sessions.clock().now_ms();
  auto figures = call.service.db.with(
      [&](storage::Database::Connection& db) { return figures_for(call, req, db); });
  // Drawn outside the database lock.
  attach(res, analytics::export_pdf(figures, now), "application/pdf",
         analytics::export_file_name(call.campaign_id, figures.filter.level, "pdf", now));
}

}  // namespace

void add_export_routes(Router& router) {
  // All three routes need the export capability. report answers with JSON, while csv and pdf are
  // sent as attachments.
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/export/report)", "export",
                  report);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/export/csv)", "export", csv);
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/export/pdf)", "export", pdf);
}

}  // namespace tallyvane::routes
