#include "routes/station_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tallyvane::routes::stations {

namespace {

void append_integer(std::string& out, int64_t value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(end - digits));
}

// The shortest text that reads back as the same number, in the form
// nlohmann::json's dump writes it (so 37 is "37.0"); not-a-number is null.
void append_real(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char digits[64];
  const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(end - digits));
}

// A JSON string with the escapes nlohmann::json's dump uses. Text beyond
// ASCII goes through nlohmann itself, which also refuses invalid UTF-8 as
// the dump would.
void append_text(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += nlohmann::json(text).dump();
      return;
    }
  }
  out += '"';
  size_t run = 0;  // start of the characters not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out.append(escaped, 6);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

// `"name":` with the separator before it unless it opens the object.
void append_name(std::string& out, std::string_view name, bool first = false) {
  if (!first) out += ',';
  out += '"';
  out += name;
  out += "\":";
}

}  // namespace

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
