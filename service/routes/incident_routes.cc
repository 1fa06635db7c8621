// Incidents reported from the field: the list with its status and severity
// filters and the count per status, and the triage update of one incident,
// recorded in the decision audit and pushed to the campaign's open consoles.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "http/api.h"
#include "results/tallies.h"
#include "routes/routes.h"
#include "storage/decision_audit.h"

namespace tallyvane::routes {

namespace {

using http::json;
using storage::Database;
using storage::Value;

// The statuses in the order the per-status counts are seeded and the error messages list them;
// list_incidents starts each at zero, so a status with no incidents still appears in the counts.
constexpr std::array<std::string_view, 5> kStatuses = {"open", "acknowledged", "in_progress",
                                                       "resolved", "dismissed"};
// Severities accepted by the list filter, the triage update and the field report alike.
constexpr std::array<std::string_view, 4> kSeverities = {"low", "medium", "high", "critical"};
// The limit used when the query names none, and the cap on larger ones: a requested limit of 900
// is served as 500.
constexpr int64_t kDefaultLimit = 100, kMaxLimit = 500;

// Exact, case-sensitive match, so "Open" is refused like any unknown word.
template <size_t N>
bool one_of(const std::array<std::string_view, N>& allowed, std::string_view value) {
  for (std::string_view candidate : allowed) {
    if (candidate == value) return true;
  }
  return false;
}

// Builds the list for error messages; for the severities the last pair gets " or " because i + 1
// == N, giving "low, medium, high or critical".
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
  // The <= reads the piece after the last comma too. For "open,,resolved" the pieces are "open",
  // "" and "resolved", and the empty one is skipped. An empty parameter gives one empty piece and
  // so an empty filter. Once end reaches text.size(), start passes it and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(start, end - start);
    if (!value.empty()) {
      // One unknown value refuses the whole request with 400 rather than being dropped; a repeated
      // value is kept and only repeats in the IN list.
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
  // Six digits at most keeps std::stoll far from overflow. Signs, spaces and decimal points fail
  // the digit test. "0" passes it but fails value < 1. "999999" passes and is then capped to 500.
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
  // Only the fixed column names of this file go into the text. Each value is bound as a parameter,
  // appended in the order of its placeholder, so the caller must add clauses in the same order as
  // the params already bound.
  std::string clause = std::string(" AND ") + column + " IN (";
  for (size_t i = 0; i < values.size(); ++i) {
    clause += i == 0 ? "?" : ", ?";
    params.emplace_back(values[i]);
  }
  return clause + ")";
}

// incident_json reads these columns by position, so a column added or moved here must be matched
// there. The text starts after SELECT and ends with the join, so callers append a WHERE. The inner
// join leaves out incidents whose station row is missing.
constexpr const char* kIncidentColumns = R"sql(
  i.id, i.title, i.description, i.incident_type, i.severity, i.status, i.station_id, s.name,
  i.agent_name, i.agent_phone, i.gps_lat, i.gps_lng, i.photo_url, i.custom_fields, i.submitted_ms,
  i.client_id
  FROM incidents i JOIN stations s ON s.id = i.station_id)sql";

// Agent name and phone, photo and client id are added only when not null. The coordinates are
// always present, as null when missing. The stored photo_url is exposed as photo_download_url.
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
  if (auto client = row.optional_text_at(15)) incident["client_id"] = *client;
  if (auto fields = row.optional_text_at(13)) {
    // Parsing with exceptions off: stored text that is not valid JSON, or that is not an object,
    // is left out rather than failing the whole list.
    json parsed = json::parse(*fields, nullptr, false);
    if (parsed.is_object()) incident["custom_fields"] = std::move(parsed);
  }
  return incident;
}

void list_incidents(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const auto statuses = list_param(req, "status", kStatuses);
  const auto severities = list_param(req, "severity", kSeverities);
  const int64_t limit = limit_param(req);
  // The count and the list run on the same connection, built from one growing WHERE clause.
  json body = call.service.db.with([&](Database::Connection& db) {
    std::vector<Value> params{call.campaign_id};
    std::string where = " WHERE i.campaign_id = ?";
    // The severity clause is added before the count is prepared, so the counts honour it. At this
    // point params holds the campaign id, then the severities.
    if (!severities.empty()) where += in_clause("i.severity", severities, params);

    // The count per status answers every tab at once: the severity filter
    // applies, the status filter does not.
    json counts = json::object();
    // Seeding with zero means GROUP BY only overwrites the statuses that have rows.
    for (std::string_view status : kStatuses) counts[std::string(status)] = 0;
    auto count =
        db.prepare("SELECT i.status, count(*) FROM incidents i" + where + " GROUP BY i.status");
    count.bind_all(params);
    while (count.step()) counts[count.text_at(0)] = count.int_at(1);

    // The status clause is added only after the count has bound its params. The params then run
    // campaign id, severities, statuses, limit, matching the placeholders left to right.
    if (!statuses.empty()) where += in_clause("i.status", statuses, params);
    params.emplace_back(limit);
    // Newest first, and the id breaks ties between incidents submitted in the same millisecond, so
    // the order is stable.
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
  // Absent or null gives nullopt, so each caller decides whether the member is required. A
  // non-string is refused with the same message as an unknown word.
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
  // Status is required on every update; severity is optional and keeps its stored value when
  // omitted.
  if (!status) throw http::ApiError(400, "Missing member \"status\".", "invalid_request");
  const auto severity = choice(body, "severity", kSeverities);
  // The clock is read once, so the row's updated_ms and the audit entry carry the same time.
  const int64_t now_ms = call.service.sessions.clock().now_ms();

  const json incident = call.service.db.with([&](Database::Connection& db) {
    // Read, compare, write and audit share one transaction, so an error anywhere leaves neither
    // the update nor its audit entry.
    return db.transaction([&] {
      auto read = db.prepare(std::string("SELECT ") + kIncidentColumns +
                             " WHERE i.id = ? AND i.campaign_id = ?");
      read.bind_all({incident_id, call.campaign_id});
      // The campaign id is in the WHERE, so an id from another campaign answers 404 just like an
      // unknown one.
      if (!read.step()) throw http::ApiError(404, "Incident not found.", "not_found");
      const json before = incident_json(read);
      json after = before;
      after["status"] = *status;
      if (severity) after["severity"] = *severity;
      // When neither status nor severity changes, the current incident is returned with no write,
      // no audit entry and no change notice, so updated_ms stays as it was.
      if (after == before) return after;

      // Severity is taken from after, which holds the stored value when the body omitted it.
      db.prepare("UPDATE incidents SET status = ?, severity = ?, updated_ms = ? WHERE id = ?")
          .run({*status, after["severity"].get<std::string>(), now_ms, incident_id});
      // The audit keeps only the two fields this route can change, before and after.
      storage::record_decision(
          db, {.campaign_id = call.campaign_id,
               .entity_type = "incident",
               .entity_id = incident_id,
               .action = "updated",
               .actor_id = call.caller.user_id,
               .before = {{"status", before["status"]}, {"severity", before["severity"]}},
               .after = {{"status", after["status"]}, {"severity", after["severity"]}},
               .created_ms = now_ms});
      // Marks the campaign changed so its open consoles are refreshed; a no-op update never
      // reaches this.
      call.service.changes.mark_changed(call.campaign_id);
      return after;
    });
  });
  http::send_json(res, {{"incident", incident}});
}

// A text member of the report body: trimmed, 1 to `longest` characters.
std::string report_text(const json& body, const char* member, size_t longest, bool required) {
  // Absent or null returns an empty string when optional. The limit compares text.size(), the
  // length in bytes after trimming. An optional member that is present but blank also returns
  // empty.
  auto it = body.find(member);
  if (it == body.end() || it->is_null()) {
    if (!required) return {};
    throw http::ApiError(400, std::string("Missing member \"") + member + "\".", "invalid_request");
  }
  if (!it->is_string()) {
    throw http::ApiError(400, std::string("\"") + member + "\" must be text.", "invalid_request");
  }
  const std::string text = trimmed(it->get<std::string>());
  if ((required && text.empty()) || text.size() > longest) {
    throw http::ApiError(
        400,
        std::string("\"") + member + "\" must be 1 to " + std::to_string(longest) + " characters.",
        "invalid_request");
  }
  return text;
}

std::optional<double> report_coordinate(const json& body, const char* member, double limit) {
  auto it = body.find(member);
  if (it == body.end() || it->is_null()) return std::nullopt;
  // is_number accepts integers as well; the limit is 90 for latitude and 180 for longitude,
  // checked on the absolute value.
  if (!it->is_number() || std::abs(it->get<double>()) > limit) {
    throw http::ApiError(400, std::string("\"") + member + "\" must be a number of degrees.",
                         "invalid_request");
  }
  return it->get<double>();
}

// An incident reported from the field, as the agent's device sends it. Staff
// report for any agent of the campaign, anyone else as their own agent.
void report_incident(const CampaignCall& call, const httplib::Request& req,
                     httplib::Response& res) {
  const json body = http::parse_object_body(req);
  auto station = body.find("station_id");
  // Only a JSON integer passes: 12.5 or "12" is refused.
  if (station == body.end() || !station->is_number_integer()) {
    throw http::ApiError(400, "\"station_id\" must be a station number.", "invalid_request");
  }
  const int64_t station_id = station->get<int64_t>();
  const std::string type = report_text(body, "incident_type", 64, true);
  // Checked after trimming: "ballot_box" passes, "Ballot-box" is refused.
  for (char c : type) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) {
      throw http::ApiError(400, "\"incident_type\" takes lower-case letters and \"_\".",
                           "invalid_request");
    }
  }
  // Unlike the triage update, a report must carry a severity.
  const auto severity = choice(body, "severity", kSeverities);
  if (!severity) throw http::ApiError(400, "Missing member \"severity\".", "invalid_request");
  const std::string title = report_text(body, "title", 200, true);
  const std::string description = report_text(body, "description", 10000, false);
  const std::string agent_id = report_text(body, "agent_id", 200, false);
  const auto lat = report_coordinate(body, "gps_lat", 90);
  const auto lng = report_coordinate(body, "gps_lng", 180);
  std::optional<std::string> fields;
  // Stored as dumped text; incident_json shows it again only if it parses back to an object.
  if (auto it = body.find("custom_fields"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) {
      throw http::ApiError(400, "\"custom_fields\" must be an object.", "invalid_request");
    }
    fields = it->dump();
  }
  // A device's id for the report: a retry after a lost answer gets the
  // incident stored the first time; the same id on another report is refused.
  const std::string client_id = report_text(body, "client_id", 200, false);
  // The validated values in a fixed order, dumped to one text. A retry with the same client_id
  // must produce exactly this text to count as the same report. The caller and client_id itself
  // are not part of it.
  const std::string fingerprint =
      json::array({station_id, type, *severity, title, description, agent_id,
                   lat ? json(*lat) : json(nullptr), lng ? json(*lng) : json(nullptr),
                   fields ? json(*fields) : json(nullptr)})
          .dump();
  // Either permission lets the caller name any agent of the campaign; anyone else may only name an
  // agent tied to their own user.
  const bool staff =
      call.membership.has("agents.manage") || call.membership.has("campaign.settings");
  const int64_t now_ms = call.service.sessions.clock().now_ms();
  // status is set inside the closure so that a replayed report can answer 200 instead of 201.
  call.service.faults->run("incident", res, [&] {
    int status = 201;
    const json incident = call.service.db.with([&](Database::Connection& db) {
      return db.transaction([&] {
        // The station must satisfy the campaign's scope condition from results::kStationInScope;
        // otherwise nothing is stored.
        auto in_scope = db.prepare(std::string("SELECT 1 FROM campaigns c, stations s "
                                               "WHERE c.id = ? AND s.id = ? AND ") +
                                   results::kStationInScope);
        in_scope.bind_all({call.campaign_id, station_id});
        if (!in_scope.step()) {
          throw http::ApiError(400, "The station is not in this campaign's area.",
                               "station_not_in_campaign");
        }
        std::optional<std::string> agent_name, agent_phone;
        // Three lookups. With no agent_id, the caller's own agent row is used (the first found).
        // With an agent_id, staff may name any agent of the campaign, and others only one whose
        // user is the caller.
        auto agent = db.prepare(
            agent_id.empty()
                ? "SELECT name, phone FROM agents WHERE campaign_id = ? AND user_id = ? LIMIT 1"
                : (staff ? "SELECT name, phone FROM agents WHERE campaign_id = ? AND id = ?"
                         : "SELECT name, phone FROM agents WHERE campaign_id = ? AND id = ? "
                           "AND user_id = ?"));
        if (agent_id.empty()) {
          agent.bind_all({call.campaign_id, call.caller.user_id});
        } else if (staff) {
          agent.bind_all({call.campaign_id, agent_id});
        } else {
          agent.bind_all({call.campaign_id, agent_id, call.caller.user_id});
        }
        // With no agent_id and no agent row for the caller, the report is still stored, without an
        // agent name or phone. A named agent that is not found is refused.
        if (agent.step()) {
          agent_name = agent.text_at(0);
          agent_phone = agent.text_at(1);
        } else if (!agent_id.empty()) {
          throw http::ApiError(403, "You can only report incidents as your own agent.",
                               "not_own_agent");
        }
        // The replay check comes after the scope and agent checks, so a retry is validated again.
        if (!client_id.empty()) {
          auto stored = db.prepare(
              "SELECT id, client_fingerprint FROM incidents WHERE campaign_id = ? AND client_id = "
              "?");
          stored.bind_all({call.campaign_id, client_id});
          if (stored.step()) {
            // A stored row without a fingerprint compares as "", which never equals the dumped
            // array, so it is treated as a reuse.
            if (stored.optional_text_at(1).value_or("") != fingerprint) {
              throw http::ApiError(409, "This client_id was already used for another report.",
                                   "client_id_reused");
            }
            // A replay answers 200 with the incident already stored: no insert and no change
            // notice.
            status = 200;
            auto read = db.prepare(std::string("SELECT ") + kIncidentColumns + " WHERE i.id = ?");
            read.bind_all({stored.text_at(0)});
            read.step();
            return incident_json(read);
          }
        }
        const std::string id = "inc-" + crypto::random_token(12);
        auto value = [](const std::optional<std::string>& text) -> Value {
          return text ? Value(*text) : Value(nullptr);
        };
        auto coordinate = [](const std::optional<double>& degrees) -> Value {
          return degrees ? Value(*degrees) : Value(nullptr);
        };
        // A new incident always starts 'open' with no photo, and submitted_ms equals updated_ms.
        // client_id and its fingerprint are stored together or not at all.
        db.prepare(
              "INSERT INTO incidents(id, campaign_id, title, description, incident_type, severity, "
              "status, station_id, agent_name, agent_phone, gps_lat, gps_lng, photo_url, "
              "custom_fields, submitted_ms, updated_ms, client_id, client_fingerprint) "
              "VALUES (?, ?, ?, ?, ?, ?, 'open', ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?)")
            .run({id, call.campaign_id, title, description, type, *severity, station_id,
                  value(agent_name), value(agent_phone), coordinate(lat), coordinate(lng),
                  value(fields), now_ms, now_ms,
                  client_id.empty() ? Value(nullptr) : Value(client_id),
                  client_id.empty() ? Value(nullptr) : Value(fingerprint)});
        // Read back through the join so the answer has the same shape as the list's rows.
        auto read = db.prepare(std::string("SELECT ") + kIncidentColumns + " WHERE i.id = ?");
        read.bind_all({id});
        read.step();
        // Only a new insert notifies the consoles.
        call.service.changes.mark_changed(call.campaign_id);
        return incident_json(read);
      });
    });
    // 201 for a new incident, 200 for a replay.
    http::send_json(res, {{"incident", incident}}, status);
  });
}

}  // namespace

void add_incident_routes(Router& router) {
  const std::string base = R"(/api/tallyvane/campaigns/([^/]+)/incidents)";
  // Any member may list; reporting needs results.submit, and triage of one incident (the id as the
  // last path segment) needs anomalies.triage.
  router.campaign(Method::Get, base, kAnyMember, list_incidents);
  router.campaign(Method::Post, base, "results.submit", report_incident);
  router.campaign(Method::Patch, base + R"(/([^/]+))", "anomalies.triage", update_incident);
}

}  // namespace tallyvane::routes
