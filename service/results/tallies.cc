/*
 * Keeps each race's running vote tallies for the nation and every county, constituency and ward.
 * ensure_tallies creates the rows once. count_station and uncount_station write a station's row in
 * station_results and pass the difference to move_tallies. rebuild_tallies recounts everything
 * from station_results. The ids that tally_id builds must match between the rows created and the
 * rows updated, or updates find nothing.
 */
#include "results/tallies.h"

#include <map>
#include <tuple>
#include <vector>

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// Holds a level's name in tally rows, the stations column naming the station's area, and the area
// table. ensure_tallies splices these strings into SQL text.
struct Level {
  const char* name;
  const char* area_column;  // column of stations
  const char* area_table;
};

constexpr Level kAreaLevels[] = {
    {"county", "county_id", "counties"},
    {"constituency", "constituency_id", "constituencies"},
    {"ward", "ward_id", "wards"},
};

// A leading "race-" is dropped: race "race-pres", level "county", area 47 gives
// "tly-pres-county-47". The national row uses area 0.
std::string tally_id(const std::string& race_id, const std::string& level, int64_t area_id) {
  return "tly-" + race_id.substr(race_id.rfind("race-", 0) == 0 ? 5 : 0) + "-" + level + "-" +
         std::to_string(area_id);
}

// Adds sign times each count to the same key, starting absent keys at 0. With sign -1 counts are
// subtracted, so keys can reach zero or go negative.
void add_votes(json& into, const json& votes, int64_t sign) {
  for (auto it = votes.begin(); it != votes.end(); ++it) {
    const int64_t now = into.value(it.key(), int64_t{0}) + sign * it.value().get<int64_t>();
    into[it.key()] = now;
  }
}

// Drops keys whose count fell back to 0 after a subtraction, so that a
// candidate that no station reports is not listed.
json without_zero_keys(const json& votes) {
  json out = json::object();
  for (auto it = votes.begin(); it != votes.end(); ++it) {
    if (it.value().get<int64_t>() != 0) out[it.key()] = it.value();
  }
  return out;
}

struct StationAreas {
  int64_t ward_id, constituency_id, county_id;
};

StationAreas station_areas(storage::Database::Connection& db, int64_t station_id) {
  auto row = db.prepare("SELECT ward_id, constituency_id, county_id FROM stations WHERE id = ?");
  row.bind_all({station_id});
  if (!row.step()) throw storage::DatabaseError("unknown station");
  return {row.int_at(0), row.int_at(1), row.int_at(2)};
}

// Moves the tallies of the station's ward, constituency, county and the
// nation by `delta` votes, `total_delta` in all and `reported_delta` stations.
void move_tallies(storage::Database::Connection& db, const std::string& race_id, int64_t station_id,
                  const json& delta, int64_t total_delta, int64_t reported_delta, int64_t now_ms) {
  // Each station moves four rows: the national one (area 0), then its county, constituency and
  // ward.
  const StationAreas areas = station_areas(db, station_id);
  const std::pair<const char*, int64_t> touched[] = {{"national", 0},
                                                     {"county", areas.county_id},
                                                     {"constituency", areas.constituency_id},
                                                     {"ward", areas.ward_id}};
  auto read = db.prepare("SELECT candidate_votes FROM tallies WHERE id = ?");
  auto write = db.prepare(
      "UPDATE tallies SET candidate_votes = ?, total_votes = total_votes + ?, "
      "stations_reported = stations_reported + ?, updated_ms = ? WHERE id = ?");
  for (const auto& [level, area_id] : touched) {
    const std::string id = tally_id(race_id, level, area_id);
    read.bind_all({id});
    if (!read.step()) continue;  // outside the campaign's scope
    // The stored map is replaced whole, while the total and reported counts are added in SQL.
    json votes = json::parse(read.text_at(0));
    add_votes(votes, delta, 1);
    write.run({without_zero_keys(votes).dump(), total_delta, reported_delta, now_ms, id});
  }
}

}  // namespace

// True for these four ballot-count keys only; "rejected", "registered_voters" and candidate names
// give false.
bool is_ballot_key(const std::string& key) {
  return key == "rejected_ballots" || key == "disputed_ballots" ||
         key == "rejection_objected_to" || key == "spoilt_ballots";
}

int64_t vote_total(const json& votes) {
  int64_t total = 0;
  for (const auto& value : votes) total += value.get<int64_t>();
  return total;
}

void ensure_tallies(storage::Database::Connection& db, const std::string& campaign_id,
                    const std::string& race_id, int64_t now_ms) {
  // Only the national row is checked: once it exists the race's tallies count as created, so a
  // second call inserts nothing.
  auto exists = db.prepare(
      "SELECT 1 FROM tallies WHERE campaign_id = ? AND race_id = ? AND level = 'national'");
  exists.bind_all({campaign_id, race_id});
  if (exists.step()) return;

  auto national = db.prepare(std::string(R"sql(
    INSERT INTO tallies(id, campaign_id, race_id, level, area_id, area_name, candidate_votes,
                        total_votes, registered_voters, stations_reported, stations_total,
                        updated_ms)
    SELECT ?, c.id, ?, 'national', 0, 'Kenya', '{}', 0, coalesce(sum(s.registered_voters), 0),
           0, count(s.id), ?
    FROM campaigns c, stations s WHERE c.id = ? AND )sql") +
                             kStationInScope);
  national.run({tally_id(race_id, "national", 0), race_id, now_ms, campaign_id});

  for (const Level& level : kAreaLevels) {
    // Inserts one row per area with at least one station in scope. An area with none gets no row,
    // and move_tallies then skips it.
    auto insert = db.prepare(std::string(
                                 "INSERT INTO tallies(id, campaign_id, race_id, level, area_id, "
                                 "area_name, candidate_votes, total_votes, registered_voters, "
                                 "stations_reported, stations_total, updated_ms) "
                                 "SELECT ? || a.id, c.id, ?, ?, a.id, a.name, '{}', 0, "
                                 "sum(s.registered_voters), 0, count(s.id), ? "
                                 "FROM campaigns c, stations s JOIN ") +
                             level.area_table + " a ON a.id = s." + level.area_column +
                             " WHERE c.id = ? AND " + kStationInScope + " GROUP BY a.id");
    // With area 0, tally_id gives "tly-pres-county-0". Dropping the "0" leaves "tly-pres-county-",
    // and the statement appends a.id, so area 47 becomes "tly-pres-county-47", as tally_id would
    // give.
    std::string prefix = tally_id(race_id, level.name, 0);
    prefix.pop_back();  // the area id is appended by the statement
    insert.run({prefix, race_id, std::string(level.name), now_ms, campaign_id});
  }
}

void count_station(storage::Database::Connection& db, const std::string& campaign_id,
                   const std::string& race_id, int64_t station_id,
                   const std::string& submission_id, const json& candidate_votes,
                   int64_t now_ms) {
  // Tallies must exist first, or move_tallies would find no row at any level and skip them all.
  ensure_tallies(db, campaign_id, race_id, now_ms);

  json old_votes = json::object();
  bool had_result = false;
  {
    auto old = db.prepare(
        "SELECT candidate_votes FROM station_results "
        "WHERE campaign_id = ? AND race_id = ? AND station_id = ?");
    old.bind_all({campaign_id, race_id, station_id});
    if (old.step()) {
      had_result = true;
      old_votes = json::parse(old.text_at(0));
    }
  }

  // Registered voters are stored only on a first insert; an update keeps the stored figure.
  auto registered = db.prepare("SELECT registered_voters FROM stations WHERE id = ?");
  registered.bind_all({station_id});
  registered.step();
  // An UPDATE or an INSERT, not an upsert: the station-state triggers on
  // this table replace rows of their own, which the DO UPDATE branch of an
  // upsert would refuse as a conflict.
  if (had_result) {
    db.prepare(
          "UPDATE station_results SET submission_id = ?, candidate_votes = ?, total_votes = ?, "
          "updated_ms = ? WHERE campaign_id = ? AND race_id = ? AND station_id = ?")
        .run({submission_id, candidate_votes.dump(), vote_total(candidate_votes), now_ms,
              campaign_id, race_id, station_id});
  } else {
    db.prepare(
          "INSERT INTO station_results(campaign_id, race_id, station_id, submission_id, "
          "candidate_votes, total_votes, registered_voters, updated_ms) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .run({campaign_id, race_id, station_id, submission_id, candidate_votes.dump(),
              vote_total(candidate_votes), registered.int_at(0), now_ms});
  }

  // The delta is new minus old per candidate: old {A:100, B:50} and new {A:120, C:10} give {A:20,
  // B:-50, C:10} and a total delta of 130 - 150 = -20. A recount adds no reported station, and a
  // first count adds one.
  json delta = json::object();
  add_votes(delta, candidate_votes, 1);
  add_votes(delta, old_votes, -1);
  const int64_t total_delta = vote_total(candidate_votes) - vote_total(old_votes);
  move_tallies(db, race_id, station_id, delta, total_delta, had_result ? 0 : 1, now_ms);
}

void uncount_station(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t station_id, int64_t now_ms) {
  auto old = db.prepare(
      "SELECT candidate_votes FROM station_results "
      "WHERE campaign_id = ? AND race_id = ? AND station_id = ?");
  old.bind_all({campaign_id, race_id, station_id});
  // A station without a counted result leaves everything unchanged.
  if (!old.step()) return;
  const json old_votes = json::parse(old.text_at(0));
  db.prepare("DELETE FROM station_results WHERE campaign_id = ? AND race_id = ? AND station_id = ?")
      .run({campaign_id, race_id, station_id});
  json delta = json::object();
  add_votes(delta, old_votes, -1);
  move_tallies(db, race_id, station_id, delta, -vote_total(old_votes), -1, now_ms);
}

void rebuild_tallies(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t now_ms) {
  ensure_tallies(db, campaign_id, race_id, now_ms);
  struct Sum {
    json votes = json::object();
    int64_t total = 0, reported = 0;
  };
  // Sums are keyed by tally id, so a ward or county shared by several stations gathers all of
  // their results.
  std::map<std::string, Sum> sums;
  auto rows = db.prepare(
      "SELECT r.candidate_votes, s.ward_id, s.constituency_id, s.county_id "
      "FROM station_results r JOIN stations s ON s.id = r.station_id "
      "WHERE r.campaign_id = ? AND r.race_id = ?");
  rows.bind_all({campaign_id, race_id});
  while (rows.step()) {
    const json votes = json::parse(rows.text_at(0));
    const std::pair<const char*, int64_t> areas[] = {{"national", 0},
                                                     {"ward", rows.int_at(1)},
                                                     {"constituency", rows.int_at(2)},
                                                     {"county", rows.int_at(3)}};
    for (const auto& [level, area_id] : areas) {
      Sum& sum = sums[tally_id(race_id, level, area_id)];
      add_votes(sum.votes, votes, 1);
      sum.total += vote_total(votes);
      sum.reported += 1;
    }
  }
  // Every row of the race is zeroed first, so areas with no counted station end at zero.
  // updated_ms is set here for all rows, and the next statement leaves it alone.
  db.prepare(
        "UPDATE tallies SET candidate_votes = '{}', total_votes = 0, stations_reported = 0, "
        "updated_ms = ? WHERE campaign_id = ? AND race_id = ?")
      .run({now_ms, campaign_id, race_id});
  auto write = db.prepare(
      "UPDATE tallies SET candidate_votes = ?, total_votes = ?, stations_reported = ? "
      "WHERE id = ?");
  // A sum whose id has no tally row updates nothing.
  for (const auto& [id, sum] : sums) {
    write.run({without_zero_keys(sum.votes).dump(), sum.total, sum.reported, id});
  }
}

}  // namespace tallyvane::results
