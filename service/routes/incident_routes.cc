// Incidents reported from the field: the list with its status and severity
// filters and the count per status, and the triage update of one incident,
// recorded in the decision audit and pushed to the campaign's open consoles.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/timefmt.h"
#include "http/api.h"
#include "routes/routes.h"
#include "storage/decision_audit.h"

namespace tallyvane::routes {

namespace {

using http::json;
using storage::Database;
using storage::Value;

constexpr std::array<std::string_view, 5> kStatuses = {"open", "acknowledged", "in_progress",
                                                       "resolved", "dismissed"};
constexpr std::array<std::string_view, 4> kSeverities = {"low", "medium", "high", "critical"};
constexpr int64_t kDefaultLimit = 100, kMaxLimit = 500;

template <size_t N>
bool one_of(const std::array<std::string_view, N>& allowed, std::string_view value) {
  for (std::string_view candidate : allowed) {
    if (candidate == value) return true;
  }
  return false;
}

template <size_t N>
std::string joined(const std::array<std::string_view, N>& allowed) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += allowed[i];
  }
  return out;
}

// A comma-joined filter parameter as its values; empty when absent or blank.
template <size_t N>
std::vector<std::string> list_param(const httplib::Request& req, const char* name,
                                    const std::array<std::string_view, N>& allowed) {
  std::vector<std::string> values;
  if (!req.has_param(name)) return values;
  const std::string text = req.get_param_value(name);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(start, end - start);
    if (!value.empty()) {
      if (!one_of(allowed, value)) {
        throw http::ApiError(400, std::string("\"") + name + "\" takes " + joined(allowed) + ".",
                             "invalid_request");
      }
      values.push_back(std::move(value));
    }
    start = end + 1;
  }
  return values;
}

int64_t limit_param(const httplib::Request& req) {
  if (!req.has_param("limit")) return kDefaultLimit;
  const std::string text = req.get_param_value("limit");
  int64_t value = 0;
  bool digits = !text.empty() && text.size() <= 6;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) value = std::stoll(text);
  if (!digits || value < 1) {
    throw http::ApiError(400, "\"limit\" must be a whole number from 1.", "invalid_request");
  }
  return std::min(value, kMaxLimit);
}

// "column IN (?, ?)" for the values, their bound parameters appended.
std::string in_clause(const char* column, const std::vector<std::string>& values,
                      std::vector<Value>& params) {
  std::string clause = std::string(" AND ") + column + " IN (";
  for (size_t i = 0; i < values.size(); ++i) {
    clause += i == 0 ? "?" : ", ?";
    params.emplace_back(values[i]);
  }
  return clause + ")";
}

constexpr const char* kIncidentColumns = R"sql(
  i.id, i.title, i.description, i.incident_type, i.severity, i.status, i.station_id, s.name,
  i.agent_name, i.agent_phone, i.gps_lat, i.gps_lng, i.photo_url, i.custom_fields, i.submitted_ms
  FROM incidents i JOIN stations s ON s.id = i.station_id)sql";

json incident_json(const storage::Statement& row) {
  json incident = {{"id", row.text_at(0)},
                   {"title", row.text_at(1)},
                   {"description", row.text_at(2)},
                   {"incident_type", row.text_at(3)},
                   {"severity", row.text_at(4)},
                   {"status", row.text_at(5)},
                   {"station_id", row.int_at(6)},
                   {"station_name", row.text_at(7)},
                   {"gps_lat", row.is_null(10) ? json(nullptr) : json(row.real_at(10))},
                   {"gps_lng", row.is_null(11) ? json(nullptr) : json(row.real_at(11))},
                   {"submitted_at", iso_utc(row.int_at(14))}};
  if (auto name = row.optional_text_at(8)) incident["agent_name"] = *name;
  if (auto phone = row.optional_text_at(9)) incident["agent_phone"] = *phone;
  if (auto photo = row.optional_text_at(12)) incident["photo_download_url"] = *photo;
  if (auto fields = row.optional_text_at(13)) {
    json parsed = json::parse(*fields, nullptr, false);
    if (parsed.is_object()) incident["custom_fields"] = std::move(parsed);
  }
  return incident;
}

void list_incidents(const CampaignCall& call, const httplib::Request& req,
                    httplib::Response& res) {
  const auto statuses = list_param(req, "status", kStatuses);
  const auto severities = list_param(req, "severity", kSeverities);
  const int64_t limit = limit_param(req);
  json body = call.service.db.with([&](Database::Connection& db) {
    std::vector<Value> params{call.campaign_id};
    std::string where = " WHERE i.campaign_id = ?";
    if (!severities.empty()) where += in_clause("i.severity", severities, params);

    // The count per status answers every tab at once: the severity filter
    // applies, the status filter does not.
    json counts = json::object();
    for (std::string_view status : kStatuses) counts[std::string(status)] = 0;
    auto count = db.prepare("SELECT i.status, count(*) FROM incidents i" + where +
                            " GROUP BY i.status");
    count.bind_all(params);
    while (count.step()) counts[count.text_at(0)] = count.int_at(1);

    if (!statuses.empty()) where += in_clause("i.status", statuses, params);
    params.emplace_back(limit);
    auto rows = db.prepare(std::string("SELECT ") + kIncidentColumns + where +
                           " ORDER BY i.submitted_ms DESC, i.id DESC LIMIT ?");
    rows.bind_all(params);
    json incidents = json::array();
    while (rows.step()) incidents.push_back(incident_json(rows));
    return json{{"incidents", std::move(incidents)}, {"status_counts", std::move(counts)}};
  });
  http::send_json(res, body);
}

// A member of the update body that must be one of `allowed` when present.
template <size_t N>
std::optional<std::string> choice(const json& body, const char* member,
                                  const std::array<std::string_view, N>& allowed) {
  auto it = body.find(member);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string() || !one_of(allowed, it->get<std::string>())) {
    throw http::ApiError(400, std::string("\"") + member + "\" must be " + joined(allowed) + ".",
                         "invalid_request");
  }
  return it->get<std::string>();
}

void update_incident(const CampaignCall& call, const httplib::Request& req,
                     httplib::Response& res) {
  const std::string incident_id = http::path_param(req, 2);
  const json body = http::parse_object_body(req);
  const auto status = choice(body, "status", kStatuses);
  if (!status) throw http::ApiError(400, "Missing member \"status\".", "invalid_request");
  const auto severity = choice(body, "severity", kSeverities);
  const int64_t now_ms = call.service.sessions.clock().now_ms();

  const json incident = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      auto read = db.prepare(std::string("SELECT ") + kIncidentColumns +
                             " WHERE i.id = ? AND i.campaign_id = ?");
      read.bind_all({incident_id, call.campaign_id});
      if (!read.step()) throw http::ApiError(404, "Incident not found.", "not_found");
      const json before = incident_json(read);
      json after = before;
      after["status"] = *status;
      if (severity) after["severity"] = *severity;
      if (after == before) return after;

      db.prepare("UPDATE incidents SET status = ?, severity = ?, updated_ms = ? WHERE id = ?")
          .run({*status, after["severity"].get<std::string>(), now_ms, incident_id});
      storage::record_decision(
          db, {.campaign_id = call.campaign_id,
               .entity_type = "incident",
               .entity_id = incident_id,
               .action = "updated",
               .actor_id = call.caller.user_id,
               .before = {{"status", before["status"]}, {"severity", before["severity"]}},
               .after = {{"status", after["status"]}, {"severity", after["severity"]}},
               .created_ms = now_ms});
      call.service.changes.mark_changed(call.campaign_id);
      return after;
    });
  });
  http::send_json(res, {{"incident", incident}});
}

}  // namespace

void add_incident_routes(Router& router) {
  const std::string base = R"(/api/tallyvane/campaigns/([^/]+)/incidents)";
  router.campaign(Method::Get, base, kAnyMember, list_incidents);
  router.campaign(Method::Patch, base + R"(/([^/]+))", "anomalies.triage", update_incident);
}

}  // namespace tallyvane::routes
