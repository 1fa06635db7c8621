// The conflicts and anomaly alerts of the review inbox: lists, counts, one
// conflict side by side, the decisions people make on them, and their CSV
// exports.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/csv.h"
#include "http/api.h"
#include "results/anomalies.h"
#include "results/conflicts.h"
#include "routes/form_photo_routes.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

using http::json;
using storage::Database;

// Route-level capabilities: every conflict route needs kConflicts and every anomaly route
// kAnomalies. The CSV exports also need export, checked by require.
constexpr std::string_view kConflicts = "conflicts.resolve";
constexpr std::string_view kAnomalies = "anomalies.triage";
// The largest page a list returns, whatever limit the request asks for.
constexpr int64_t kMaxPage = 500;
// The values accepted for the conflicts' type parameter, checked by one_of.
constexpr std::array<std::string_view, 3> kConflictTypes = {"vote_discrepancy", "gps_mismatch",
                                                            "duplicate_station"};
// The values accepted for the alerts' severity parameter.
constexpr std::array<std::string_view, 4> kSeverities = {"emergency", "critical", "warning",
                                                         "info"};

// Milliseconds from the sessions' clock. The write handlers read it before their transaction
// opens.
int64_t now_of(const CampaignCall& call) { return call.service.sessions.clock().now_ms(); }

// A second check inside a handler, for actions that need a capability beyond the route's own.
void require(const CampaignCall& call, std::string_view capability) {
  if (!call.membership.has(capability)) {
    throw ApiError(403, "You do not have permission to do this in this campaign.",
                   "missing_capability");
  }
}

// An absent parameter and an empty one both come back as an empty string.
std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Returns one of three states. An empty or absent value is no filter, and exactly "true" or
// "false" filters. Anything else, such as "1" or "TRUE", is a 400.
std::optional<bool> bool_param(const httplib::Request& req, const char* name) {
  const std::string text = param(req, name);
  if (text.empty()) return std::nullopt;
  if (text == "true") return true;
  if (text == "false") return false;
  throw ApiError(400, std::string("\"") + name + "\" takes true or false.", "invalid_request");
}

template <size_t N>
std::string one_of(const httplib::Request& req, const char* name,
                   const std::array<std::string_view, N>& allowed) {
  const std::string text = param(req, name);
  // An empty value passes as no filter. Any other value must match an allowed one exactly.
  if (text.empty() || std::find(allowed.begin(), allowed.end(), text) != allowed.end()) return text;
  std::string list;
  // Builds the list shown in the error, e.g. "type" takes vote_discrepancy, gps_mismatch,
  // duplicate_station.
  for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  throw ApiError(400, std::string("\"") + name + "\" takes " + list + ".", "invalid_request");
}

// Formats one number for a CSV cell, e.g. 12.345 with "%.1f" gives "12.3". snprintf cuts any text
// longer than 31 characters.
std::string csv_number(double value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// ---- Conflicts --------------------------------------------------------------

results::ConflictFilter conflict_filter(const httplib::Request& req) {
  results::ConflictFilter filter;
  filter.status = param(req, "status");
  // "all" is treated like an absent status, so neither narrows the list.
  if (filter.status == "all") filter.status.clear();
  if (!results::known_conflict_status(filter.status)) {
    throw ApiError(400,
                   "\"status\" takes pending, auto_resolved, manual_resolved, dismissed, resolved "
                   "or all.",
                   "invalid_request");
  }
  filter.type = one_of(req, "type", kConflictTypes);
  filter.same_agent = bool_param(req, "same_agent");
  return filter;
}

void list_conflicts(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  results::ConflictFilter filter = conflict_filter(req);
  // The limit from count_param is capped at kMaxPage, 500. The reply echoes the limit and offset
  // used, next to the full total.
  filter.limit = std::min(http::count_param(req, "limit", 1, 200), kMaxPage);
  filter.offset = http::count_param(req, "offset", 0, 0);
  const results::ConflictPage page = call.service.db.with([&](Database::Connection& db) {
    return results::list_conflicts(db, call.campaign_id, filter);
  });
  http::send_json(res, {{"conflicts", page.conflicts},
                        {"count", page.total},
                        {"limit", filter.limit},
                        {"offset", filter.offset}});
}

void conflict_stats(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    return results::conflict_stats(db, call.campaign_id);
  }));
}

void read_conflict(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  // Capture 1 is the campaign and capture 2 the conflict.
  const std::string conflict_id = http::path_param(req, 2);
  std::optional<json> detail = call.service.db.with([&](Database::Connection& db) {
    return results::conflict_detail(db, call.campaign_id, conflict_id);
  });
  if (!detail) throw ApiError(404, "Conflict not found.", "not_found");
  for (const char* side : {"original", "duplicate"}) {
    json& submission = (*detail)[side];
    // A side that is not an object, such as null, is left as it is.
    if (!submission.is_object()) continue;
    // The photo as the review shows it, never a storage reference.
    if (auto address = submission_photo_address(call.service, submission["id"])) {
      submission["photo_download_url"] = *address;
    } else {
      // A submission without a photo loses any photo_download_url the detail carried, so only
      // addresses built here reach the client.
      submission.erase("photo_download_url");
    }
  }
  http::send_json(res, *detail);
}

void resolve_conflict(const CampaignCall& call, const httplib::Request& req,
                      httplib::Response& res) {
  const std::string conflict_id = http::path_param(req, 2);
  const json body = http::parse_object_body(req);
  // A missing or non-string action or resolution becomes an empty string.
  // results::resolve_conflict decides whether the action is allowed.
  const std::string action =
      body.value("action", json()).is_string() ? body["action"].get<std::string>() : std::string();
  const std::string note = body.value("resolution", json()).is_string()
                               ? body["resolution"].get<std::string>()
                               : std::string();
  const int64_t now_ms = now_of(call);
  // The resolution runs in one transaction on the locked connection. It gets the change hub so
  // that the write can mark the campaign changed.
  const json answer = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      return results::resolve_conflict(db, call.service.changes, call.campaign_id, conflict_id,
                                       action, note, call.caller.user_id, now_ms);
    });
  });
  http::send_json(res, answer);
}

void export_conflicts(const CampaignCall& call, const httplib::Request& req,
                      httplib::Response& res) {
  // Checked before any query runs, on top of the kConflicts the route already required.
  require(call, "export");
  results::ConflictFilter filter = conflict_filter(req);
  filter.limit = -1;  // every one
  const results::ConflictPage page = call.service.db.with([&](Database::Connection& db) {
    return results::list_conflicts(db, call.campaign_id, filter);
  });
  // A header row of 13 columns. Each row below fills them in the same order.
  std::string csv =
      csv_line({"conflict_id", "station_code", "station_name", "conflict_type", "status",
                "same_agent", "original_id", "duplicate_id", "gps_distance_meters", "created_at",
                "resolved_at", "resolved_by", "resolution"});
  for (const json& c : page.conflicts) {
    // The distance sits in the conflict's metadata. A missing or non-numeric distance leaves its
    // cell empty, and a number is written with one decimal.
    const json& distance = c["metadata"].value("gps_distance_meters", json());
    // Optional members are read with value(), so a conflict without them gets empty cells.
    // same_agent is empty when null and yes or no otherwise.
    csv += csv_line(
        {c["id"], c["station_code"], c["station_name"], c["conflict_type"], c["status"],
         c["is_same_agent"].is_null() ? "" : (c["is_same_agent"].get<bool>() ? "yes" : "no"),
         c["original_id"], c["duplicate_id"],
         distance.is_number() ? csv_number(distance.get<double>(), "%.1f") : "", c["created_at"],
         c.value("resolved_at", ""), c.value("resolved_by", ""), c.value("resolution", "")});
  }
  res.set_header("Content-Disposition", "attachment; filename=\"conflicts.csv\"");
  res.set_content(csv, "text/csv; charset=utf-8");
}

// ---- Anomalies ----------------------------------------------------------------

results::AlertFilter alert_filter(const httplib::Request& req) {
  results::AlertFilter filter;
  // severity is checked against kSeverities, while type is passed on unchecked.
  filter.severity = one_of(req, "severity", kSeverities);
  filter.type = param(req, "type");
  filter.resolved = bool_param(req, "resolved");
  // station_id is parsed only when it is given. When it is absent, the filter holds no station.
  if (!param(req, "station_id").empty())
    filter.station_id = http::count_param(req, "station_id", 0, 0);
  return filter;
}

void list_alerts(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  results::AlertFilter filter = alert_filter(req);
  // Capped the same way as conflicts: the limit is held to kMaxPage, 500.
  filter.limit = std::min(http::count_param(req, "limit", 1, 100), kMaxPage);
  filter.offset = http::count_param(req, "offset", 0, 0);
  const results::AlertPage page = call.service.db.with(
      [&](Database::Connection& db) { return results::list_alerts(db, call.campaign_id, filter); });
  http::send_json(res, {{"alerts", page.alerts},
                        {"count", page.total},
                        {"limit", filter.limit},
                        {"offset", filter.offset}});
}

void alert_summary(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    return results::alert_summary(db, call.campaign_id);
  }));
}

void acknowledge_alert(const CampaignCall& call, const httplib::Request& req,
                       httplib::Response& res) {
  const std::string alert_id = http::path_param(req, 2);
  const int64_t now_ms = now_of(call);
  const json alert = call.service.db.with([&](Database::Connection& db) {
    // The acknowledgement is written in one transaction, with the time read before it opened.
    return db.transaction([&] {
      return results::acknowledge_alert(db, call.service.changes, call.campaign_id, alert_id,
                                        call.caller.user_id, now_ms);
    });
  });
  http::send_json(res, {{"alert", alert}});
}

void resolve_alert(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const std::string alert_id = http::path_param(req, 2);
  const json body = http::parse_object_body(req);
  // Notes that are missing or not a string are passed on as an empty string.
  const std::string notes =
      body.value("notes", json()).is_string() ? body["notes"].get<std::string>() : std::string();
  const int64_t now_ms = now_of(call);
  const json alert = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      return results::resolve_alert(db, call.service.changes, call.campaign_id, alert_id, notes,
                                    call.caller.user_id, now_ms);
    });
  });
  // Both alert actions answer with the changed alert under "alert".
  http::send_json(res, {{"alert", alert}});
}

void export_alerts(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  require(call, "export");
  results::AlertFilter filter = alert_filter(req);
  filter.limit = -1;  // every one
  const results::AlertPage page = call.service.db.with(
      [&](Database::Connection& db) { return results::list_alerts(db, call.campaign_id, filter); });
  std::string csv = csv_line({"alert_id", "created_at", "severity", "alert_type", "title",
                              "description", "station_id", "area_level", "area_id", "confidence",
                              "acknowledged_at", "resolved", "resolved_at", "resolution_notes"});
  // An absent member gives an empty cell. A present one is written as an integer, e.g. 42 as "42".
  auto number = [](const json& alert, const char* key) {
    return alert.contains(key) ? std::to_string(alert[key].get<int64_t>()) : std::string();
  };
  for (const json& a : page.alerts) {
    csv += csv_line({a["id"], a["created_at"], a["severity"], a["alert_type"], a["title"],
                     a["description"], number(a, "station_id"), a.value("area_level", ""),
                     number(a, "area_id"), csv_number(a["confidence"].get<double>(), "%.2f"),
                     a.value("acknowledged_at", ""), a["resolved"].get<bool>() ? "yes" : "no",
                     a.value("resolved_at", ""), a.value("resolution_notes", "")});
  }
  res.set_header("Content-Disposition", "attachment; filename=\"anomalies.csv\"");
  res.set_content(csv, "text/csv; charset=utf-8");
}

}  // namespace

void add_inbox_routes(Router& router) {
  // Capture 1 of every inbox path is the campaign id. The item routes add the conflict or alert id
  // as capture 2.
  const std::string campaign = R"(/api/tallyvane/campaigns/([^/]+))";
  // Fixed paths before the patterns that would read them as an id.
  router.campaign(Method::Get, campaign + "/conflicts", kConflicts, list_conflicts);
  router.campaign(Method::Get, campaign + "/conflicts/stats", kConflicts, conflict_stats);
  router.campaign(Method::Get, campaign + "/conflicts/export.csv", kConflicts, export_conflicts);
  router.campaign(Method::Get, campaign + R"(/conflicts/([^/]+))", kConflicts, read_conflict);
  // [^/]+ stops at the slash, so /resolve reaches this POST route and not read_conflict.
  router.campaign(Method::Post, campaign + R"(/conflicts/([^/]+)/resolve)", kConflicts,
                  resolve_conflict);

  // The anomaly routes mirror the conflict routes under kAnomalies. No GET route takes an alert
  // id, so summary and export.csv never clash with one.
  router.campaign(Method::Get, campaign + "/anomalies", kAnomalies, list_alerts);
  router.campaign(Method::Get, campaign + "/anomalies/summary", kAnomalies, alert_summary);
  router.campaign(Method::Get, campaign + "/anomalies/export.csv", kAnomalies, export_alerts);
  router.campaign(Method::Post, campaign + R"(/anomalies/([^/]+)/acknowledge)", kAnomalies,
                  acknowledge_alert);
  router.campaign(Method::Post, campaign + R"(/anomalies/([^/]+)/resolve)", kAnomalies,
                  resolve_alert);
}

}  // namespace tallyvane::routes
