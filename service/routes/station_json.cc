/*
 * Writes station records and the station list answer as JSON text directly, without building a
 * JSON tree. index_stations walks the register for one race once and stores each station's
 * rendered record together with its ward id and lower-case search text. station_list_json then
 * keeps the entries that pass a ward and search filter and joins their stored texts inside the
 * count wrapper. The index must therefore be built before any list is written, and each search
 * reuses it.
 */
#include "routes/station_json.h"

#include "routes/json_text.h"

namespace tallyvane::routes::stations {

using json_text::append_integer;
using json_text::append_name;
using json_text::append_real;
using json_text::append_text;

// The two agent members are optional, so constituency_id may be the first member written; only the
// calls up to it pass `first`, because a member has always been written by then.
void append_station_json(std::string& out, const StationRow& row) {
  out += '{';
  // Members in name order, as nlohmann::json keeps them.
  bool first = true;
  if (row.agent_id) {
    append_name(out, "assigned_agent_id", first);
    append_text(out, *row.agent_id);
    first = false;
  }
  if (row.agent_name) {
    append_name(out, "assigned_agent_name", first);
    append_text(out, *row.agent_name);
    first = false;
  }
  append_name(out, "constituency_id", first);
  append_integer(out, row.constituency_id);
  append_name(out, "constituency_name");
  append_text(out, row.constituency_name);
  append_name(out, "county_id");
  append_integer(out, row.county_id);
  append_name(out, "county_name");
  append_text(out, row.county_name);
  append_name(out, "lat");
  append_real(out, row.lat);
  append_name(out, "lng");
  append_real(out, row.lng);
  append_name(out, "reg_centre_id");
  append_integer(out, row.reg_centre_id);
  append_name(out, "reg_centre_name");
  append_text(out, row.reg_centre_name);
  append_name(out, "registered_voters");
  append_integer(out, row.registered_voters);
  append_name(out, "station_code");
  append_text(out, row.code);
  append_name(out, "station_id");
  append_integer(out, row.id);
  append_name(out, "station_name");
  append_text(out, row.name);
  append_name(out, "station_status");
  append_text(out, row.status);
  append_name(out, "ward_id");
  append_integer(out, row.ward_id);
  append_name(out, "ward_name");
  append_text(out, row.ward_name);
  out += '}';
}

// The filter carries only the race and no ward or query, so every station of the campaign's scope
// is indexed; an empty race_id leaves each_station to choose the campaign's first race.
StationIndex index_stations(storage::Database::Connection& db, const std::string& campaign_id,
                            const std::string& race_id) {
  StationFilter everything;
  everything.race_id = race_id;
  StationIndex index;
  each_station(db, campaign_id, everything, [&](const StationRow& row) {
    StationIndex::Entry entry{row.ward_id, row.search_text, {}};
    append_station_json(entry.json, row);
    index.entries.push_back(std::move(entry));
  });
  return index;
}

std::string station_list_json(const StationIndex& index, const StationFilter& filter) {
  // The stored search text is lower case; like SQLite's lower(), only ASCII
  // letters of the query are folded.
  std::string query = filter.query;
  for (char& c : query) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<const std::string*> picked;
  // 40 bytes cover the wrapper (`{"count":`, `,"stations":[` and `]}` take 24) plus the count's
  // digits; each record adds its own length and one for its comma, so the reserve fits the whole
  // answer.
  size_t size = 40;
  for (const auto& entry : index.entries) {
    if (filter.ward_id && entry.ward_id != *filter.ward_id) continue;
    // A plain substring test, like the register query's instr(); an empty query keeps every entry.
    if (!query.empty() && entry.search_text.find(query) == std::string::npos) continue;
    // Stores pointers into the index rather than copies; they are used only while the index, held
    // by const reference, is alive.
    picked.push_back(&entry.json);
    size += entry.json.size() + 1;
  }
  std::string out;
  out.reserve(size);
  out += "{\"count\":";
  append_integer(out, static_cast<int64_t>(picked.size()));
  out += ",\"stations\":[";
  for (size_t i = 0; i < picked.size(); ++i) {
    if (i > 0) out += ',';
    out += *picked[i];
  }
  out += "]}";
  return out;
}

}  // namespace tallyvane::routes::stations
