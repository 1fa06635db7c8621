/*
 * Answers questions about a campaign's polling-station register from the database. campaign_scope
 * reads the area the campaign covers, and scope_condition turns it into SQL against a bound
 * parameter. each_station, unassigned_count and in_scope all rebuild that scope on each call
 * before running their own query. each_station streams rows through a callback, and list_stations
 * collects them. The remaining functions parse request parameters into filters and station ids.
 */
#include "routes/station_register.h"

#include <charconv>
#include <string_view>

#include "core/text.h"
#include "results/station_status.h"

namespace tallyvane::routes::stations {

namespace {

using storage::Database;

// The scope condition for each level; `area` is the parameter that holds the
// area ("?2"). Fixed texts only.
std::string scope_condition(Scope::Level level, std::string_view area) {
  const std::string param(area);
  switch (level) {
    case Scope::Level::Ward:
      return "s.ward_id = " + param;
    case Scope::Level::Constituency:
      return "s.constituency_id = " + param;
    case Scope::Level::County:
      return "s.county_id = " + param;
    case Scope::Level::Country:
      break;
  }
  // The country level has no area column. The condition only requires the bound area to be
  // non-null; its area_id is 0, so every station passes.
  return "(" + param + " IS NOT NULL)";
}

// The whole text must be a decimal int64. from_chars accepts a leading minus but not '+' or
// spaces, "12a" fails because ptr stops before end, and an out-of-range value sets ec, so all of
// these give nullopt.
std::optional<int64_t> parse_integer(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// The narrowest non-null column wins: a ward beats a constituency, which beats a county; all three
// null gives the default Country scope with area 0.
Scope campaign_scope(Database::Connection& db, const std::string& campaign_id) {
  auto row = db.prepare("SELECT ward_id, constituency_id, county_id FROM campaigns WHERE id = ?");
  row.bind_all({campaign_id});
  if (!row.step()) throw http::ApiError(404, "Campaign not found.", "not_found");
  if (!row.is_null(0)) return {Scope::Level::Ward, row.int_at(0)};
  if (!row.is_null(1)) return {Scope::Level::Constituency, row.int_at(1)};
  if (!row.is_null(2)) return {Scope::Level::County, row.int_at(2)};
  return {};
}

// An absent or blank ward_id means no ward filter; any other text that is not an integer is a 400.
// The query is trimmed here, before it is lowered in SQL.
StationFilter filter_from_request(const httplib::Request& req) {
  StationFilter filter;
  if (req.has_param("ward_id")) {
    const std::string text = trimmed(req.get_param_value("ward_id"));
    if (!text.empty()) {
      filter.ward_id = parse_integer(text);
      if (!filter.ward_id) {
        throw http::ApiError(400, "\"ward_id\" must be a ward number.", "invalid_request");
      }
    }
  }
  if (req.has_param("q")) filter.query = trimmed(req.get_param_value("q"));
  return filter;
}

void each_station(Database::Connection& db, const std::string& campaign_id,
                  const StationFilter& filter, const std::function<void(const StationRow&)>& each) {
  const Scope scope = campaign_scope(db, campaign_id);
  // An explicit race is used as given; otherwise the first race by sort_order, then id, is used. A
  // campaign without races keeps race_id empty, and it is still bound as ?2.
  std::string race_id = filter.race_id;
  if (race_id.empty()) {
    auto first =
        db.prepare("SELECT id FROM races WHERE campaign_id = ? ORDER BY sort_order, id LIMIT 1");
    first.bind_all({campaign_id});
    if (first.step()) race_id = first.text_at(0);
  }
  // ?1 campaign, ?2 race, ?3 scope area, ?4 ward, ?5 search text.
  std::string sql = R"sql(
    SELECT s.id, s.name, s.code, s.registered_voters,
           s.ward_id, w.name, s.constituency_id, k.name, s.county_id, co.name,
           s.reg_centre_id, rc.name, s.lat, s.lng, a.agent_id, ag.name, )sql";
  // The status expression must yield exactly one column, index 16; the reads below use fixed
  // indexes, so any added column shifts them.
  sql += results::station_status_sql("?1", "?2", "a.agent_id");
  sql += ", s.search_text";
  // The LEFT JOINs keep stations without an assignment in this campaign, giving them a null agent
  // id and name.
  sql += R"sql(
    FROM stations s
    JOIN wards w ON w.id = s.ward_id
    JOIN constituencies k ON k.id = s.constituency_id
    JOIN counties co ON co.id = s.county_id
    JOIN reg_centres rc ON rc.id = s.reg_centre_id
    LEFT JOIN assignments a ON a.campaign_id = ?1 AND a.station_id = s.id
    LEFT JOIN agents ag ON ag.id = a.agent_id
    WHERE )sql";
  sql += scope_condition(scope.level, "?3");
  sql += R"sql(
      AND (?4 IS NULL OR s.ward_id = ?4)
      AND (?5 = '' OR instr(s.search_text, lower(?5)) > 0)
    ORDER BY s.code)sql";
  auto rows = db.prepare(sql);
  // An absent ward is bound as NULL, which disables the ?4 test. The query is lowered by SQLite's
  // lower(), matching the stored lower-case search_text.
  rows.bind_all({campaign_id, race_id, scope.area_id,
                 filter.ward_id ? storage::Value(*filter.ward_id) : storage::Value(nullptr),
                 filter.query});
  // One row object is overwritten on every step, so a callback must copy or render whatever it
  // keeps before returning.
  StationRow row;
  while (rows.step()) {
    row.id = rows.int_at(0);
    row.name = rows.text_at(1);
    row.code = rows.text_at(2);
    row.registered_voters = rows.int_at(3);
    row.ward_id = rows.int_at(4);
    row.ward_name = rows.text_at(5);
    row.constituency_id = rows.int_at(6);
    row.constituency_name = rows.text_at(7);
    row.county_id = rows.int_at(8);
    row.county_name = rows.text_at(9);
    row.reg_centre_id = rows.int_at(10);
    row.reg_centre_name = rows.text_at(11);
    row.lat = rows.real_at(12);
    row.lng = rows.real_at(13);
    row.agent_id = rows.optional_text_at(14);
    row.agent_name = rows.optional_text_at(15);
    row.status = rows.text_at(16);
    row.search_text = rows.text_at(17);
    each(row);
  }
}

std::vector<StationRow> list_stations(Database::Connection& db, const std::string& campaign_id,
                                      const StationFilter& filter) {
  std::vector<StationRow> out;
  each_station(db, campaign_id, filter, [&](const StationRow& row) { out.push_back(row); });
  return out;
}

// Uses the same scope condition, with the area as ?2, and counts stations that have no assignment
// row for this campaign.
int64_t unassigned_count(Database::Connection& db, const std::string& campaign_id) {
  const Scope scope = campaign_scope(db, campaign_id);
  std::string sql = "SELECT count(*) FROM stations s WHERE ";
  sql += scope_condition(scope.level, "?2");
  sql +=
      " AND NOT EXISTS (SELECT 1 FROM assignments a WHERE a.campaign_id = ?1 AND a.station_id = "
      "s.id)";
  auto row = db.prepare(sql);
  row.bind_all({campaign_id, scope.area_id});
  row.step();
  return row.int_at(0);
}

bool in_scope(Database::Connection& db, const std::string& campaign_id, int64_t station_id) {
  const Scope scope = campaign_scope(db, campaign_id);
  // Returns true only when a row matches, so an unknown station id and a station outside the scope
  // both give false.
  std::string sql = "SELECT 1 FROM stations s WHERE s.id = ?3 AND ?1 IS NOT NULL AND ";
  sql += scope_condition(scope.level, "?2");
  auto row = db.prepare(sql);
  row.bind_all({campaign_id, scope.area_id, station_id});
  return row.step();
}

// Zero, negative and non-numeric ids all answer 404, so a malformed id reads like an absent
// station.
int64_t station_id_param(const std::string& text) {
  auto value = parse_integer(text);
  if (!value || *value <= 0) throw http::ApiError(404, "Station not found.", "not_found");
  return *value;
}

}  // namespace tallyvane::routes::stations
