/*
 * Builds a campaign's dashboard JSON from count and aggregate queries, one section per query, and
 * writes nothing. race_for settles which race the tallies and reporting progress use. The
 * submission and conflict counts are filtered by race only when the caller named one.
 * area_tally_json turns one tallies row into a record. Alerts and their summary are read straight
 * from anomaly_alerts.
 */
#include "results/snapshot.h"

#include <cmath>

#include "core/timefmt.h"
#include "results/tallies.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// Steps once without checking and returns the first column, so the query must always produce a
// row, as count(*) does even over no matches.
int64_t count_of(storage::Database::Connection& db, const std::string& sql,
                 const std::vector<Value>& args) {
  auto row = db.prepare(sql);
  row.bind_all(args);
  row.step();
  return row.int_at(0);
}

// A named race must belong to the campaign or UnknownRace is thrown. With none named, the first
// race by sort_order then id is used. An empty string comes back when the campaign has no races.
std::string race_for(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id) {
  if (!race_id.empty()) {
    auto race = db.prepare("SELECT id FROM races WHERE id = ? AND campaign_id = ?");
    race.bind_all({race_id, campaign_id});
    if (!race.step()) throw UnknownRace("Unknown race for this campaign.");
    return race_id;
  }
  auto first = db.prepare("SELECT id FROM races WHERE campaign_id = ? ORDER BY sort_order, id LIMIT 1");
  first.bind_all({campaign_id});
  return first.step() ? first.text_at(0) : std::string();
}

// A NULL column reads as 0.0; otherwise the stored text is parsed as a decimal number.
double real_at(const storage::Statement& row, int column) {
  return row.is_null(column) ? 0.0 : std::stod(row.text_at(column));
}

}  // namespace

// Columns are read by position in kAreaTallyColumns order. Turnout is a percentage to one decimal:
// 523 of 1000 registered gives round(523.0) / 10 = 52.3, and 1 of 3 gives round(333.3) / 10 =
// 33.3. With no registered voters it is 0.0 rather than a division by zero.
json area_tally_json(const storage::Statement& row) {
  const int64_t total = row.int_at(7), registered = row.int_at(8);
  const double turnout =
      registered > 0 ? std::round(1000.0 * static_cast<double>(total) / registered) / 10.0 : 0.0;
  return {{"id", row.text_at(0)},
          {"campaign_id", row.text_at(1)},
          {"race_id", row.text_at(2)},
          {"level", row.text_at(3)},
          {"area_id", row.int_at(4)},
          {"area_name", row.text_at(5)},
          {"candidate_votes", json::parse(row.text_at(6))},
          {"total_votes", total},
          {"registered_voters", registered},
          {"turnout_pct", turnout},
          {"stations_reported", row.int_at(9)},
          {"stations_total", row.int_at(10)},
          {"updated_at", iso_utc(row.int_at(11))}};
}

json dashboard_snapshot(storage::Database::Connection& db, const std::string& campaign_id,
                        const std::string& race_id) {
  const std::string race = race_for(db, campaign_id, race_id);
  // With a race chosen, submissions and conflicts count for that race only.
  const std::string race_filter = race_id.empty() ? "" : " AND race_id = ?";
  // Arguments follow the placeholders: the campaign always, then the race only when race_filter
  // adds its placeholder.
  std::vector<Value> args{campaign_id};
  if (!race_id.empty()) args.emplace_back(race_id);

  json snapshot;
  snapshot["submissions"] = {
      {"total", count_of(db, "SELECT count(*) FROM submissions WHERE campaign_id = ?" + race_filter,
                         args)},
      {"synced", count_of(db,
                          "SELECT count(*) FROM submissions WHERE campaign_id = ? "
                          "AND sync_status = 'synced'" +
                              race_filter,
                          args)}};

  // Summing a comparison counts the matching agents, and coalesce turns the NULL sum of a campaign
  // without agents into 0. Agents are counted over the whole campaign whatever the race.
  auto agents = db.prepare(
      "SELECT count(*), coalesce(sum(status = 'active'), 0), coalesce(sum(status = 'deployed'), 0) "
      "FROM agents WHERE campaign_id = ?");
  agents.bind_all({campaign_id});
  agents.step();
  snapshot["agents"] = {
      {"total", agents.int_at(0)}, {"active", agents.int_at(1)}, {"deployed", agents.int_at(2)}};

  const int64_t in_scope = count_of(
      db, std::string("SELECT count(*) FROM campaigns c, stations s WHERE c.id = ? AND ") +
              kStationInScope,
      {campaign_id});
  // Counts stations with a counted result in the resolved race, which is the first race when none
  // was named; a campaign without races reports 0.
  const int64_t reported =
      race.empty() ? 0
                   : count_of(db,
                              "SELECT count(*) FROM station_results "
                              "WHERE campaign_id = ? AND race_id = ?",
                              {campaign_id, race});
  snapshot["progress"] = {{"stations_reported", reported}, {"stations_total", in_scope}};

  snapshot["pending_conflicts"] = count_of(
      db, "SELECT count(*) FROM conflicts WHERE campaign_id = ? AND status = 'pending'" + race_filter,
      args);

  json counties = json::array();
  if (!race.empty()) {
    auto rows = db.prepare(std::string("SELECT ") + kAreaTallyColumns +
                           " FROM tallies WHERE campaign_id = ? AND race_id = ? "
                           "AND level = 'county' ORDER BY area_id");
    rows.bind_all({campaign_id, race});
    while (rows.step()) counties.push_back(area_tally_json(rows));
  }
  snapshot["county_tallies"] = std::move(counties);

  json recent = json::array();
  // Newest first, with id breaking ties between alerts of the same millisecond.
  auto alerts = db.prepare(
      "SELECT id, campaign_id, station_id, alert_type, severity, title, description, "
      "confidence, resolved, created_ms, area_level, area_id FROM anomaly_alerts "
      "WHERE campaign_id = ? ORDER BY created_ms DESC, id LIMIT ?");
  alerts.bind_all({campaign_id, int64_t{kRecentAlerts}});
  while (alerts.step()) {
    json alert = {{"id", alerts.text_at(0)},
                  {"campaign_id", alerts.text_at(1)},
                  {"alert_type", alerts.text_at(3)},
                  {"severity", alerts.text_at(4)},
                  {"title", alerts.text_at(5)},
                  {"description", alerts.text_at(6)},
                  {"confidence", real_at(alerts, 7)},
                  {"resolved", alerts.int_at(8) != 0},
                  {"created_at", iso_utc(alerts.int_at(9))}};
    // station_id is always present, as JSON null for an alert not tied to a station, while
    // area_level and area_id are left out when NULL.
    alert["station_id"] = alerts.is_null(2) ? json() : json(alerts.int_at(2));
    if (!alerts.is_null(10)) alert["area_level"] = alerts.text_at(10);
    if (!alerts.is_null(11)) alert["area_id"] = alerts.int_at(11);
    recent.push_back(std::move(alert));
  }
  snapshot["recent_alerts"] = std::move(recent);

  // The critical count covers only unresolved alerts of critical or emergency severity.
  auto summary = db.prepare(
      "SELECT count(*), coalesce(sum(resolved = 0), 0), "
      "coalesce(sum(resolved = 0 AND severity IN ('critical', 'emergency')), 0) "
      "FROM anomaly_alerts WHERE campaign_id = ?");
  summary.bind_all({campaign_id});
  summary.step();
  snapshot["alert_summary"] = {{"total", summary.int_at(0)},
                               {"unresolved", summary.int_at(1)},
                               {"critical", summary.int_at(2)}};
  return snapshot;
}

}  // namespace tallyvane::results
