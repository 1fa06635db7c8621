#include "routes/station_json.h"

#include "routes/json_text.h"

namespace tallyvane::routes::stations {

using json_text::append_integer;
using json_text::append_name;
using json_text::append_real;
using json_text::append_text;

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

std::string station_list_json(storage::Database::Connection& db, const std::string& campaign_id,
                              const StationFilter& filter) {
  std::string rows;
  int64_t count = 0;
  each_station(db, campaign_id, filter, [&](const StationRow& row) {
    if (count++ > 0) rows += ',';
    append_station_json(rows, row);
  });
  std::string out;
  out.reserve(rows.size() + 40);
  out += "{\"count\":";
  append_integer(out, count);
  out += ",\"stations\":[";
  out += rows;
  out += "]}";
  return out;
}

}  // namespace tallyvane::routes::stations
