/*
 * Reads anomaly alerts for a campaign and applies a manager's triage decisions to them. Each read
 * selects kAlertColumns and converts the row by column position in alert_of. list_alerts builds
 * one WHERE clause and uses it for both the total and the page. Acknowledging and resolving each
 * read the alert, update it, and then call record_triage. record_triage re-reads the stored row,
 * records a decision with the before and after triage states, and marks the campaign changed so
 * that streams pick it up.
 */
#include "results/anomalies.h"

#include <algorithm>
#include <string_view>

#include "core/api_error.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "storage/decision_audit.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// alert_of reads these columns by position, from 0 for id to 16 for created_ms. Reordering them
// here means changing every index there as well.
constexpr const char* kAlertColumns =
    "SELECT id, campaign_id, station_id, area_level, area_id, submission_id, alert_type, "
    "severity, title, description, confidence, details, resolved, resolved_ms, "
    "resolution_notes, acknowledged_ms, created_ms FROM anomaly_alerts";

json alert_of(const storage::Statement& row) {
  // Parsing does not throw here. Malformed details, or details that are not an object, become an
  // empty object.
  json details = json::parse(row.text_at(11), nullptr, false);
  if (details.is_discarded() || !details.is_object()) details = json::object();
  json alert = {{"id", row.text_at(0)},
                {"campaign_id", row.text_at(1)},
                {"alert_type", row.text_at(6)},
                {"severity", row.text_at(7)},
                {"title", row.text_at(8)},
                {"description", row.text_at(9)},
                {"confidence", row.real_at(10)},
                {"details", std::move(details)},
                {"resolved", row.int_at(12) != 0},
                {"created_at", iso_utc(row.int_at(16))}};
  // Nullable columns are only added when they are set, so a missing value shows up as an absent
  // key rather than a null.
  if (!row.is_null(2)) alert["station_id"] = row.int_at(2);
  if (auto level = row.optional_text_at(3)) alert["area_level"] = *level;
  if (!row.is_null(4)) alert["area_id"] = row.int_at(4);
  if (auto submission = row.optional_text_at(5)) alert["submission_id"] = *submission;
  if (!row.is_null(13)) alert["resolved_at"] = iso_utc(row.int_at(13));
  if (auto notes = row.optional_text_at(14)) alert["resolution_notes"] = *notes;
  if (!row.is_null(15)) alert["acknowledged_at"] = iso_utc(row.int_at(15));
  return alert;
}

json read_alert(storage::Database::Connection& db, const std::string& campaign_id,
                const std::string& alert_id) {
  auto row = db.prepare(std::string(kAlertColumns) + " WHERE id = ? AND campaign_id = ?");
  row.bind_all({alert_id, campaign_id});
  // The campaign condition makes an alert of another campaign answer 404, just like an alert that
  // does not exist.
  if (!row.step()) throw ApiError(404, "Alert not found.", "not_found");
  return alert_of(row);
}

// value() with a null default keeps the before and after states the same shape even when a key is
// absent.
json triage_state(const json& alert) {
  return {{"resolved", alert["resolved"]},
          {"acknowledged_at", alert.value("acknowledged_at", json())},
          {"resolution_notes", alert.value("resolution_notes", json())}};
}

// The alert as the decision left it, with its audit record; streams hear of it.
json record_triage(storage::Database::Connection& db, ChangeHub& changes,
                   const std::string& campaign_id, const std::string& alert_id, const char* action,
                   const std::string& actor_id, const json& before, int64_t now_ms) {
  // The alert is re-read after the update, so both the answer and the audit's after state come
  // from what the row now holds.
  json after = read_alert(db, campaign_id, alert_id);
  storage::record_decision(db, {.campaign_id = campaign_id,
                                .entity_type = "anomaly_alert",
                                .entity_id = alert_id,
                                .action = action,
                                .actor_id = actor_id,
                                .before = triage_state(before),
                                .after = triage_state(after),
                                .created_ms = now_ms});
  changes.mark_changed(campaign_id);
  return after;
}

}  // namespace

AlertPage list_alerts(storage::Database::Connection& db, const std::string& campaign_id,
                      const AlertFilter& filter) {
  std::string where = " WHERE campaign_id = ?";
  // Parameters are pushed in the same order as their placeholders are appended to the clause.
  std::vector<Value> params{campaign_id};
  if (!filter.severity.empty()) {
    where += " AND severity = ?";
    params.emplace_back(filter.severity);
  }
  if (!filter.type.empty()) {
    where += " AND alert_type = ?";
    params.emplace_back(filter.type);
  }
  if (filter.resolved) {
    where += " AND resolved = ?";
    params.emplace_back(int64_t{*filter.resolved ? 1 : 0});
  }
  if (filter.station_id) {
    where += " AND station_id = ?";
    params.emplace_back(*filter.station_id);
  }
  AlertPage page;
  // The count is bound before limit and offset are added, so total covers every matching alert,
  // not just this page.
  auto count = db.prepare("SELECT count(*) FROM anomaly_alerts" + where);
  count.bind_all(params);
  count.step();
  page.total = count.int_at(0);
  // These fill the final LIMIT and OFFSET placeholders, which come after every filter placeholder.
  params.emplace_back(filter.limit);
  params.emplace_back(filter.offset);
  auto rows = db.prepare(std::string(kAlertColumns) + where +
                         " ORDER BY created_ms DESC, id DESC LIMIT ? OFFSET ?");
  rows.bind_all(params);
  while (rows.step()) page.alerts.push_back(alert_of(rows));
  return page;
}

json alert_summary(storage::Database::Connection& db, const std::string& campaign_id) {
  auto totals = db.prepare(
      "SELECT count(*), coalesce(sum(resolved = 0), 0) FROM anomaly_alerts WHERE campaign_id = ?");
  totals.bind_all({campaign_id});
  totals.step();
  json summary = {{"total", totals.int_at(0)},
                  {"unresolved", totals.int_at(1)},
                  {"by_severity", json::object()},
                  {"by_type", json::object()}};
  // Only these two fixed column names are ever put into the SQL text.
  for (const auto& [column, key] :
       {std::pair{"severity", "by_severity"}, std::pair{"alert_type", "by_type"}}) {
    auto rows = db.prepare(std::string("SELECT ") + column +
                           ", count(*) FROM anomaly_alerts WHERE campaign_id = ? GROUP BY 1");
    rows.bind_all({campaign_id});
    while (rows.step()) summary[key][rows.text_at(0)] = rows.int_at(1);
  }
  return summary;
}

json acknowledge_alert(storage::Database::Connection& db, ChangeHub& changes,
                       const std::string& campaign_id, const std::string& alert_id,
                       const std::string& actor_id, int64_t now_ms) {
  const json before = read_alert(db, campaign_id, alert_id);
  // For an alert that is already acknowledged, the stored record comes back unchanged, with no
  // update and no audit record.
  if (before.contains("acknowledged_at")) return before;
  // The IS NULL condition never overwrites an acknowledgement time that is already stored.
  db.prepare(
        "UPDATE anomaly_alerts SET acknowledged_ms = ? WHERE id = ? AND acknowledged_ms IS NULL")
      .run({now_ms, alert_id});
  return record_triage(db, changes, campaign_id, alert_id, "acknowledged", actor_id, before,
                       now_ms);
}

json resolve_alert(storage::Database::Connection& db, ChangeHub& changes,
                   const std::string& campaign_id, const std::string& alert_id,
                   const std::string& notes, const std::string& actor_id, int64_t now_ms) {
  // Notes are trimmed before both checks, so notes made only of whitespace count as empty.
  const std::string why = trimmed(notes);
  if (why.empty()) throw ApiError(400, "Resolution notes are required.", "invalid_request");
  // The limit is counted in UTF-8 characters, not bytes.
  if (utf8_length(why) > kMaxAlertNote) {
    throw ApiError(
        400, "Resolution notes must be at most " + std::to_string(kMaxAlertNote) + " characters.",
        "invalid_request");
  }
  // The read comes before the update, so a missing alert answers 404 before any 409 can arise, and
  // the before state is taken from the unresolved row.
  const json before = read_alert(db, campaign_id, alert_id);
  db.prepare(
        "UPDATE anomaly_alerts SET resolved = 1, resolved_ms = ?, resolution_notes = ? "
        "WHERE id = ? AND resolved = 0")
      .run({now_ms, why, alert_id});
  // A count of 0 means the resolved = 0 condition matched nothing, because the alert was already
  // resolved and the campaign check had already passed.
  auto changed = db.prepare("SELECT changes()");
  changed.step();
  if (changed.int_at(0) != 1) {
    throw ApiError(409, "This alert has already been resolved.", "already_resolved");
  }
  return record_triage(db, changes, campaign_id, alert_id, "resolved", actor_id, before, now_ms);
}

}  // namespace tallyvane::results
