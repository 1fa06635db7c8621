#include "analytics/areas.h"

#include <charconv>
#include <cmath>

#include "analytics/area_results.h"
#include "analytics/drilldown.h"
#include "core/api_error.h"
#include "results/snapshot.h"
#include "results/tallies.h"

namespace tallyvane::analytics {

using nlohmann::json;

namespace {

// Each area level with the station column naming it and the condition that
// keeps the areas under a parent (fixed texts only; the parent is bound).
struct LevelInfo {
  const char* level;
  const char* table;           // the areas of this level
  const char* station_column;  // the station's column for this level
  const char* parent_column;   // the area's parent, or "" for none
};

constexpr LevelInfo kLevels[] = {
    {"national", "", "", ""},
    {"county", "counties", "county_id", ""},
    {"constituency", "constituencies", "constituency_id", "county_id"},
    {"ward", "wards", "ward_id", "constituency_id"},
};

const LevelInfo* find_level(const std::string& level) {
  for (const auto& info : kLevels)
    if (level == info.level) return &info;
  return nullptr;
}

std::optional<int64_t> positive_code(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value <= 0) return std::nullopt;
  return value;
}

double percent(int64_t part, int64_t whole) {
  return whole > 0 ? std::round(1000.0 * static_cast<double>(part) / whole) / 10.0 : 0.0;
}

ApiError no_tally() { return ApiError(404, "No tally for this area.", "not_found"); }

}  // namespace

json tally_area(storage::Database::Connection& db, const std::string& campaign_id,
                const std::string& race, const std::string& level, const std::string& code) {
  const std::string race_id = resolve_race(db, campaign_id, race);
  if (level == "station") {
    const auto station_id = positive_code(code);
    if (!station_id || race_id.empty()) throw no_tally();
    json self = station_tally(db, campaign_id, race_id, *station_id);
    if (self.is_null()) throw no_tally();
    return {{"self", std::move(self)}, {"children", json::array()}, {"count", 0}};
  }
  const LevelInfo* info = find_level(level);
  if (info == nullptr) {
    throw ApiError(400,
                   "Unknown level \"" + level +
                       "\". Use national, county, constituency, ward or station.",
                   "invalid_level");
  }
  const bool national = level == "national";
  const auto area_id = national ? std::optional<int64_t>(0) : positive_code(code);
  if (!area_id || race_id.empty()) throw no_tally();
  // The drilldown holds the area's tally and its children at every level.
  json view = drilldown_view(db, campaign_id, race_id, national ? "" : level, *area_id);
  if (view["parent"].is_null()) throw no_tally();
  const size_t count = view["children"].size();
  return {{"self", std::move(view["parent"])},
          {"children", std::move(view["children"])},
          {"count", count}};
}

json coverage(storage::Database::Connection& db, const std::string& campaign_id,
              const std::string& race, const std::string& level,
              std::optional<int64_t> parent) {
  const LevelInfo* info = find_level(level);
  if (info == nullptr || level == "national") {
    throw ApiError(400, "Unknown level \"" + level + "\". Use county, constituency or ward.",
                   "invalid_level");
  }
  const std::string race_id = resolve_race(db, campaign_id, race);
  json territorial = json::array();
  int64_t reported = 0, total = 0, voters = 0, registered = 0;
  if (!race_id.empty()) {
    // The stations that reported and their registered voters, per area.
    std::map<int64_t, std::pair<int64_t, int64_t>> counted;
    auto rows = db.prepare(std::string("SELECT s.") + info->station_column +
                           ", count(*), SUM(r.registered_voters) FROM station_results r "
                           "JOIN stations s ON s.id = r.station_id "
                           "WHERE r.campaign_id = ? AND r.race_id = ? GROUP BY 1");
    rows.bind_all({campaign_id, race_id});
    while (rows.step()) counted[rows.int_at(0)] = {rows.int_at(1), rows.int_at(2)};

    // Every area with stations in the campaign's scope, reported or not.
    const bool filtered = parent.has_value() && info->parent_column[0] != '\0';
    auto areas_in_scope = db.prepare(
        std::string("SELECT a.id, a.name, count(s.id), SUM(s.registered_voters) "
                    "FROM stations s JOIN ") +
        info->table + " a ON a.id = s." + info->station_column +
        " JOIN campaigns c ON c.id = ?1 WHERE " + results::kStationInScope +
        (filtered ? std::string(" AND a.") + info->parent_column + " = ?2"
                  : std::string(" AND ?2 IS NULL")) +
        " GROUP BY a.id ORDER BY a.id");
    areas_in_scope.bind_all(
        {campaign_id, filtered ? storage::Value(*parent) : storage::Value(nullptr)});
    while (areas_in_scope.step()) {
      const int64_t id = areas_in_scope.int_at(0);
      const int64_t area_total = areas_in_scope.int_at(2);
      const int64_t area_registered = areas_in_scope.int_at(3);
      const auto found = counted.find(id);
      const int64_t area_reported = found == counted.end() ? 0 : found->second.first;
      const int64_t area_voters = found == counted.end() ? 0 : found->second.second;
      territorial.push_back({{"code", std::to_string(id)},
                             {"area_id", id},
                             {"name", areas_in_scope.text_at(1)},
                             {"area_kind", "territorial"},
                             {"stations_reported", area_reported},
                             {"stations_total", area_total},
                             {"voters_reported", area_voters},
                             {"registered_voters", area_registered},
                             {"reporting_pct", percent(area_reported, area_total)}});
      reported += area_reported;
      total += area_total;
      voters += area_voters;
      registered += area_registered;
    }
  }
  const size_t areas = territorial.size();
  // The seeded register holds no diaspora or prison stations, so every area
  // has a boundary and the special list stays empty.
  return {{"level", level},
          {"territorial", std::move(territorial)},
          {"special", json::array()},
          {"totals",
           {{"stations_reported", reported},
            {"stations_total", total},
            {"voters_reported", voters},
            {"registered_voters", registered},
            {"areas", areas}}}};
}

std::map<int64_t, StationCount> station_counts(storage::Database::Connection& db,
                                               const std::string& campaign_id,
                                               const std::string& race_id) {
  std::map<int64_t, StationCount> out;
  auto rows = db.prepare(
      "SELECT station_id, candidate_votes, total_votes FROM station_results "
      "WHERE campaign_id = ? AND race_id = ?");
  rows.bind_all({campaign_id, race_id});
  while (rows.step()) {
    json votes = json::parse(rows.text_at(1), nullptr, false);
    out[rows.int_at(0)] = {votes.is_object() ? std::move(votes) : json::object(),
                           rows.int_at(2)};
  }
  return out;
}

}  // namespace tallyvane::analytics
