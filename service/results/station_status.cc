/*
 * Builds the SQL expression that derives a station's status, uses it to test whether a station
 * needs a supervisor, and stores supervisor actions. A stored action outranks the result-side
 * status only while its updated_ms is at least the event_ms in station_result_states, so a tie
 * keeps the action.
 */
#include "results/station_status.h"

#include "core/sql_template.h"

namespace tallyvane::results {

namespace {

// {C} campaign, {R} race, {A} the station's agent. COALESCE stops at the
// first rule that gives a status. The result side is kept per station by
// the triggers of storage/station_status_schema.cc.
constexpr std::string_view kStatusTemplate = R"sql(coalesce(
    (SELECT act.status FROM station_states act
     WHERE act.campaign_id = {C} AND act.station_id = s.id
       AND act.updated_ms >= coalesce(
         (SELECT rs.event_ms FROM station_result_states rs
          WHERE rs.campaign_id = {C} AND rs.race_id = {R} AND rs.station_id = s.id), 0)),
    (SELECT rs.status FROM station_result_states rs
     WHERE rs.campaign_id = {C} AND rs.race_id = {R} AND rs.station_id = s.id),
    CASE WHEN {A} IS NULL THEN 'not_started' ELSE 'assigned' END))sql";

}  // namespace

std::string station_status_sql(std::string_view campaign, std::string_view race,
                               std::string_view agent) {
  return fill_sql_hole(
      fill_sql_hole(fill_sql_hole(std::string(kStatusTemplate), "{C}", campaign), "{R}", race),
      "{A}", agent);
}

bool needs_supervisor(storage::Database::Connection& db, const std::string& campaign_id,
                      int64_t station_id) {
  // Every race of the campaign is paired with the station, and ?1 is reused inside the expression.
  // The agent is NULL because only supervisor_required matters here. A newer supervisor action
  // shows its own status, so after an action the station stops matching until its result moves on.
  auto row =
      db.prepare("SELECT 1 FROM races r, stations s WHERE r.campaign_id = ?1 AND s.id = ?2 AND " +
                 station_status_sql("?1", "r.id", "NULL") + " = 'supervisor_required'");
  row.bind_all({campaign_id, station_id});
  return row.step();
}

void record_supervisor_action(storage::Database::Connection& db, const std::string& campaign_id,
                              int64_t station_id, const std::string& status,
                              const std::string& note, const std::string& user_id, int64_t now_ms) {
  // Keeps one row per campaign and station, so a new action overwrites the last. Its updated_ms is
  // what the status expression compares with the result's event time.
  db.prepare(
        "INSERT INTO station_states(campaign_id, station_id, status, note, updated_by, updated_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(campaign_id, station_id) DO UPDATE SET "
        "status = excluded.status, note = excluded.note, updated_by = excluded.updated_by, "
        "updated_ms = excluded.updated_ms")
      .run({campaign_id, station_id, status, note, user_id, now_ms});
}

}  // namespace tallyvane::results
