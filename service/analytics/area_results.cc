/*
 * Reads a campaign's counted results and rolls them up into per-area rows. campaign_info and
 * resolve_race settle which campaign and race a request means. station_results loads one race's
 * results, optionally limited by county and time, with candidate votes parsed from JSON. area_rows
 * sums those results into every area of a chosen level within the campaign's scope. Queries are
 * built from fixed text with one bound parameter per value, and county_clause adds the optional
 * county list the same way to each query that needs it.
 */
#include "analytics/area_results.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/api_error.h"
#include "results/tallies.h"

namespace tallyvane::analytics {

using storage::Value;

namespace {

// "AND s.county_id IN (?, ?, ...)" with one parameter per county.
std::string county_clause(const std::set<int64_t>& county_ids, std::vector<Value>& args) {
  // An empty set means no county limit, so nothing is appended and no argument is added. For {4,
  // 9} the clause is " AND s.county_id IN (?, ?)", and 4 and 9 follow the caller's earlier
  // arguments, so the clause must come after every earlier placeholder.
  if (county_ids.empty()) return {};
  std::string clause = " AND s.county_id IN (";
  for (auto it = county_ids.begin(); it != county_ids.end(); ++it) {
    clause += it == county_ids.begin() ? "?" : ", ?";
    args.emplace_back(*it);
  }
  return clause + ")";
}

}  // namespace

CampaignInfo campaign_info(storage::Database::Connection& db, const std::string& campaign_id) {
  auto row = db.prepare(
      "SELECT c.id, c.name, c.status, w.name, k.name, co.name FROM campaigns c "
      "LEFT JOIN wards w ON w.id = c.ward_id "
      "LEFT JOIN constituencies k ON k.id = c.constituency_id "
      "LEFT JOIN counties co ON co.id = c.county_id WHERE c.id = ?");
  row.bind_all({campaign_id});
  if (!row.step()) throw ApiError(404, "No such campaign.", "not_found");
  CampaignInfo info{row.text_at(0), row.text_at(1), row.text_at(2), false, "Kenya"};
  // These three statuses mark the count as final. Any other status leaves closed false.
  info.closed =
      info.status == "post_election" || info.status == "archived" || info.status == "closed";
  // The scope name is the first non-null of the ward, constituency and county name, so the
  // narrowest scope wins. A campaign with none keeps the national default.
  for (int column : {3, 4, 5}) {
    if (!row.is_null(column)) {
      info.scope_name = row.text_at(column);
      break;
    }
  }
  return info;
}

std::string resolve_race(storage::Database::Connection& db, const std::string& campaign_id,
                         const std::string& requested) {
  // A named race must belong to this campaign; once that is confirmed, the id is returned exactly
  // as given.
  if (!requested.empty()) {
    auto race = db.prepare("SELECT id FROM races WHERE id = ? AND campaign_id = ?");
    race.bind_all({requested, campaign_id});
    if (!race.step()) throw ApiError(400, "Unknown race for this campaign.", "unknown_race");
    return requested;
  }
  // With no race named, the lowest sort_order wins, and id breaks ties.
  auto first =
      db.prepare("SELECT id FROM races WHERE campaign_id = ? ORDER BY sort_order, id LIMIT 1");
  first.bind_all({campaign_id});
  return first.step() ? first.text_at(0) : std::string();
}

std::vector<std::string> race_candidates(storage::Database::Connection& db,
                                         const std::string& race_id) {
  std::vector<std::string> names;
  auto rows = db.prepare("SELECT name FROM candidates WHERE race_id = ? ORDER BY sort_order, id");
  rows.bind_all({race_id});
  while (rows.step()) names.push_back(rows.text_at(0));
  return names;
}

const char* level_name(Level level) {
  switch (level) {
    case Level::County:
      return "county";
    case Level::Constituency:
      return "constituency";
    case Level::Ward:
      return "ward";
    case Level::Station:
      return "station";
  }
  // Reached only for a value outside the four enumerators; it falls back to "county".
  return "county";
}

std::optional<Level> parse_level(const std::string& text) {
  // Matching is exact, so only the four lowercase names parse and "County" gives nullopt.
  for (Level level : {Level::County, Level::Constituency, Level::Ward, Level::Station}) {
    if (text == level_name(level)) return level;
  }
  return std::nullopt;
}

std::vector<StationResult> station_results(storage::Database::Connection& db,
                                           const std::string& campaign_id,
                                           const ResultFilter& filter) {
  std::vector<StationResult> out;
  // With no race there are no results, and nothing is queried.
  if (filter.race_id.empty()) return out;
  std::vector<Value> args{campaign_id, filter.race_id};
  std::string sql =
      "SELECT s.id, s.name, s.code, s.county_id, s.constituency_id, s.ward_id, "
      "s.registered_voters, "
      "r.candidate_votes, r.updated_ms FROM station_results r JOIN stations s ON s.id = "
      "r.station_id "
      "WHERE r.campaign_id = ? AND r.race_id = ?";
  sql += county_clause(filter.county_ids, args);
  // Both bounds are inclusive and independent, so either or both can narrow the window.
  if (filter.since_ms) {
    sql += " AND r.updated_ms >= ?";
    args.emplace_back(*filter.since_ms);
  }
  if (filter.until_ms) {
    sql += " AND r.updated_ms <= ?";
    args.emplace_back(*filter.until_ms);
  }
  sql += " ORDER BY s.id";
  auto rows = db.prepare(sql);
  rows.bind_all(args);
  while (rows.step()) {
    StationResult result;
    result.station_id = rows.int_at(0);
    result.station_name = rows.text_at(1);
    result.station_code = rows.text_at(2);
    result.county_id = rows.int_at(3);
    result.constituency_id = rows.int_at(4);
    result.ward_id = rows.int_at(5);
    result.registered_voters = rows.int_at(6);
    // Parsing with exceptions off yields a discarded value on bad JSON. That value is not an
    // object, so such a row keeps no votes. Ballot keys and non-integer values are dropped,
    // leaving only candidate counts.
    const auto votes = nlohmann::json::parse(rows.text_at(7), nullptr, false);
    if (votes.is_object()) {
      for (const auto& [key, value] : votes.items()) {
        if (!results::is_ballot_key(key) && value.is_number_integer())
          result.candidate_votes[key] = value.get<int64_t>();
      }
    }
    result.updated_ms = rows.int_at(8);
    out.push_back(std::move(result));
  }
  return out;
}

int64_t stations_in_scope(storage::Database::Connection& db, const std::string& campaign_id,
                          const std::set<int64_t>& county_ids) {
  std::vector<Value> args{campaign_id};
  // The campaign is joined only so kStationInScope can test each station against it. The count
  // still comes back as one row when nothing matches.
  std::string sql =
      std::string("SELECT count(*) FROM stations s JOIN campaigns c ON c.id = ? WHERE ") +
      results::kStationInScope;
  sql += county_clause(county_ids, args);
  auto row = db.prepare(sql);
  row.bind_all(args);
  row.step();
  return row.int_at(0);
}

std::vector<AreaRow> area_rows(storage::Database::Connection& db, const std::string& campaign_id,
                               Level level, const std::set<int64_t>& county_ids,
                               const std::vector<StationResult>& results) {
  std::map<int64_t, AreaRow> areas;
  // Maps a result to the id of its area at the requested level. For Station this is the station
  // itself.
  auto area_of = [level](const StationResult& r) {
    switch (level) {
      case Level::County:
        return r.county_id;
      case Level::Constituency:
        return r.constituency_id;
      case Level::Ward:
        return r.ward_id;
      case Level::Station:
        return r.station_id;
    }
    return r.county_id;
  };

  // Above station level, every area in scope is read from the stations table whether or not it has
  // results, so unreported areas appear with zero reported. For Ward, the query selects s.ward_id,
  // joins wards on it and groups by it.
  if (level != Level::Station) {
    // Every area of the level in scope, with its station count and register.
    const char* id_column = level == Level::County         ? "s.county_id"
                            : level == Level::Constituency ? "s.constituency_id"
                                                           : "s.ward_id";
    const char* names = level == Level::County         ? "counties"
                        : level == Level::Constituency ? "constituencies"
                                                       : "wards";
    std::vector<Value> args{campaign_id};
    std::string sql = std::string("SELECT ") + id_column +
                      ", a.name, co.name, count(*), sum(s.registered_voters) " +
                      "FROM stations s JOIN campaigns c ON c.id = ? JOIN " + names +
                      " a ON a.id = " + id_column +
                      " JOIN counties co ON co.id = s.county_id WHERE " + results::kStationInScope;
    sql += county_clause(county_ids, args);
    sql += std::string(" GROUP BY ") + id_column;
    auto rows = db.prepare(sql);
    rows.bind_all(args);
    while (rows.step()) {
      AreaRow row;
      row.area_id = rows.int_at(0);
      row.area_name = rows.text_at(1);
      row.county_name = rows.text_at(2);
      row.stations_total = rows.int_at(3);
      row.registered_voters = rows.int_at(4);
      areas.emplace(row.area_id, std::move(row));
    }
  } else {
    // Station rows come only from results, so a station with no result is absent. The name reads
    // as "Name (code)". The county name is empty if the lookup finds nothing.
    auto names = db.prepare("SELECT name FROM counties WHERE id = ?");
    for (const auto& r : results) {
      AreaRow row;
      row.area_id = r.station_id;
      row.area_name = r.station_name + " (" + r.station_code + ")";
      names.bind_all({r.county_id});
      row.county_name = names.step() ? names.text_at(0) : std::string();
      row.stations_total = 1;
      row.registered_voters = r.registered_voters;
      areas.emplace(row.area_id, std::move(row));
    }
  }

  // Each result counts as one reported station and adds its candidate votes to its area.
  // total_votes is therefore the sum of candidate votes alone.
  for (const auto& r : results) {
    auto found = areas.find(area_of(r));
    if (found == areas.end()) continue;  // a station outside the scope: not counted
    AreaRow& row = found->second;
    row.stations_reported += 1;
    for (const auto& [key, votes] : r.candidate_votes) {
      row.candidate_votes[key] += votes;
      row.total_votes += votes;
    }
  }

  std::vector<AreaRow> out;
  out.reserve(areas.size());
  for (auto& [id, row] : areas) out.push_back(std::move(row));
  // The map yields areas in id order, so the stable sort by name keeps id order among areas with
  // the same name.
  std::stable_sort(out.begin(), out.end(),
                   [](const AreaRow& a, const AreaRow& b) { return a.area_name < b.area_name; });
  return out;
}

}  // namespace tallyvane::analytics
