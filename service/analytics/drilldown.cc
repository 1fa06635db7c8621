/*
 * Serves the area drilldown. It resolves the race, checks the level, reads the area's own row from
 * the tallies table, then reads its children. Children are either the next level's tally rows,
 * chosen through kChildren, or, for a ward, station rows built from station results. station_tally
 * reuses the same station query for a single station id.
 */
#include "analytics/drilldown.h"

#include <cmath>

#include "analytics/area_results.h"
#include "core/api_error.h"
#include "core/timefmt.h"
#include "results/snapshot.h"
#include "results/tallies.h"

namespace tallyvane::analytics {

using nlohmann::json;

namespace {

// One step down the hierarchy: a level, its children's level, and an SQL condition that takes the
// parent's id as its only parameter.
struct ChildLevel {
  const char* level;
  const char* child_level;
  const char* child_filter;  // children's area ids under the parent area
};

// The national condition is always true. Its "? IS NULL" keeps one placeholder, so every entry
// binds the same four parameters.
constexpr ChildLevel kChildren[] = {
    {"national", "county", "1 = 1 OR ? IS NULL"},
    {"county", "constituency", "area_id IN (SELECT id FROM constituencies WHERE county_id = ?)"},
    {"constituency", "ward", "area_id IN (SELECT id FROM wards WHERE constituency_id = ?)"},
};

// Station tallies of a race whose `column` (a fixed name) equals `value`.
json station_tallies(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, const char* column, int64_t value) {
  json children = json::array();
  // column is spliced into the SQL text rather than bound, so callers pass only fixed column names
  // such as "id" or "ward_id".
  auto rows = db.prepare(
      "SELECT s.id, s.name, r.candidate_votes, r.total_votes, s.registered_voters, r.updated_ms "
      "FROM station_results r JOIN stations s ON s.id = r.station_id "
      "WHERE r.campaign_id = ? AND r.race_id = ? AND s." +
      std::string(column) + " = ? ORDER BY s.id");
  rows.bind_all({campaign_id, race_id, value});
  while (rows.step()) {
    const int64_t total = rows.int_at(3), registered = rows.int_at(4);
    // Parsing without exceptions yields a discarded value on bad text, and the is_object check
    // below replaces it with an empty object.
    json votes = json::parse(rows.text_at(2), nullptr, false);
    // Turnout rounds to one decimal: 412 votes of 800 registered gives 515 tenths, so 51.5. Each
    // station counts as one reported of one so rows share the area tally shape.
    children.push_back(
        {{"id", campaign_id + "-station-" + std::to_string(rows.int_at(0))},
         {"campaign_id", campaign_id},
         {"race_id", race_id},
         {"level", "station"},
         {"area_id", rows.int_at(0)},
         {"area_name", rows.text_at(1)},
         {"candidate_votes", votes.is_object() ? votes : json::object()},
         {"total_votes", total},
         {"registered_voters", registered},
         {"turnout_pct", registered > 0 ? std::round(1000.0 * total / registered) / 10.0 : 0.0},
         {"stations_reported", 1},
         {"stations_total", 1},
         {"updated_at", iso_utc(rows.int_at(5))}});
  }
  return children;
}

}  // namespace

json station_tally(storage::Database::Connection& db, const std::string& campaign_id,
                   const std::string& race_id, int64_t station_id) {
  json found = station_tallies(db, campaign_id, race_id, "id", station_id);
  // Takes the first matching row; when there is none, the result is null.
  return found.empty() ? json(nullptr) : found[0];
}

json drilldown_view(storage::Database::Connection& db, const std::string& campaign_id,
                    const std::string& race, const std::string& level, int64_t area_id) {
  const std::string race_id = resolve_race(db, campaign_id, race);
  // An empty level means the national view.
  const std::string own_level = level.empty() ? "national" : level;
  if (own_level != "national" && own_level != "county" && own_level != "constituency" &&
      own_level != "ward") {
    throw ApiError(400, "Unknown level \"" + level + "\". Use county, constituency or ward.",
                   "invalid_level");
  }
  if (own_level != "national" && area_id <= 0) {
    throw ApiError(400, "An area id above 0 is needed with a level.", "invalid_area");
  }
  // The national view always uses area 0, and the given area_id is ignored.
  const int64_t own_area = own_level == "national" ? 0 : area_id;

  json parent = nullptr;
  json children = json::array();
  // Without a resolved race the view is still returned, with a null parent and no children.
  if (!race_id.empty()) {
    auto own = db.prepare(
        std::string("SELECT ") + results::kAreaTallyColumns +
        " FROM tallies WHERE campaign_id = ? AND race_id = ? AND level = ? AND area_id = ?");
    own.bind_all({campaign_id, race_id, own_level, own_area});
    if (own.step()) parent = results::area_tally_json(own);

    if (own_level == "ward") {
      children = station_tallies(db, campaign_id, race_id, "ward_id", own_area);
    } else {
      // Only the entry whose level matches own_level runs. own_area is bound as the child
      // condition's single parameter.
      for (const auto& step : kChildren) {
        if (own_level != step.level) continue;
        auto rows =
            db.prepare(std::string("SELECT ") + results::kAreaTallyColumns +
                       " FROM tallies WHERE campaign_id = ? AND race_id = ? AND level = ? AND (" +
                       step.child_filter + ") ORDER BY area_name");
        rows.bind_all({campaign_id, race_id, std::string(step.child_level), own_area});
        while (rows.step()) children.push_back(results::area_tally_json(rows));
      }
    }
  }
  json view = {{"level", own_level},
               {"area_id", own_area},
               {"parent", parent},
               {"children", std::move(children)}};
  // When the area has no tally row, the name falls back to the campaign's scope name, even for a
  // county or ward.
  view["area_name"] =
      parent.is_object() ? parent["area_name"] : json(campaign_info(db, campaign_id).scope_name);
  return view;
}

}  // namespace tallyvane::analytics
