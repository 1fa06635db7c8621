/*
 * Builds the seeded geography from three sources: counties from a fixed table, constituencies and
 * wards parsed from an embedded tab-separated list, and registration centres and stations
 * generated at random. seed_geography inserts counties, then constituencies, then walks the wards,
 * looking up each ward's constituency and county in maps filled by the earlier loops. Each ward
 * draws a random position around its county centre, and its centres and streams are placed near
 * that point. A final update fills each station's search text once all names exist.
 */
#include "seed/geography.h"

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tallyvane::seed {

// Newline-separated area records that load_areas parses.
extern const char kKenyaAreasTsv[];

namespace {

// Registered voters per stream stay under the legal ceiling of 700.
constexpr int kMinVoters = 180;
// Each station's registered voters are drawn between these two bounds.
constexpr int kMaxVoters = 700;

// Venue suffixes for centre names; a ward's centres take consecutive entries from a random start,
// so at most three centres in one ward never share a kind.
constexpr std::array<const char*, 8> kVenueKinds = {
    "Primary School",   "Secondary School", "Social Hall",          "Chief's Camp",
    "Community Centre", "Market Grounds",   "Catholic Church Hall", "Youth Polytechnic"};

// Keeps the text before the first slash, or all of it when there is none, trimmed of trailing
// spaces. A letter is capitalised only at the start or after a space or hyphen, so "kwa-jomvu"
// gives "Kwa-Jomvu".
std::string place_stem(const std::string& ward_name) {
  // "Woodley/Kenyatta golf" names its first locality; venues take that one,
  // in title case ("Port reitz" -> "Port Reitz").
  std::string stem = ward_name.substr(0, ward_name.find('/'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  bool word_start = true;
  for (char& c : stem) {
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word_start = c == ' ' || c == '-';
  }
  return stem;
}

// Zero-padded code: county 1, constituency 2, centre 3 and stream 1 give "001/002/0301".
std::string station_code(int county_id, int constituency_id, int centre_no, int stream) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%03d/%03d/%02d%02d", county_id, constituency_id, centre_no,
                stream);
  return buf;
}

}  // namespace

// Function-local static, built once on first call, so the pointers seed_geography keeps into it
// stay valid. Each entry is id, name, grid column and row, centre latitude and longitude, and
// spread.
const std::vector<County>& counties() {
  static const std::vector<County> kCounties = {
      {1, "Mombasa", 9, 8, -4.03, 39.66, 0.04},
      {2, "Kwale", 8, 8, -4.17, 39.13, 0.25},
      {3, "Kilifi", 9, 6, -3.35, 39.65, 0.3},
      {4, "Tana River", 7, 3, -1.6, 39.6, 0.5},
      {5, "Lamu", 9, 4, -2.2, 40.75, 0.2},
      {6, "Taita-Taveta", 7, 7, -3.4, 38.45, 0.3},
      {7, "Garissa", 8, 2, -0.45, 39.65, 0.5},
      {8, "Wajir", 8, 1, 1.75, 40.05, 0.6},
      {9, "Mandera", 9, 0, 3.4, 40.7, 0.4},
      {10, "Marsabit", 5, 1, 2.33, 37.99, 0.6},
      {11, "Isiolo", 5, 2, 0.85, 38.6, 0.4},
      {12, "Meru", 6, 3, 0.05, 37.65, 0.2},
      {13, "Tharaka-Nithi", 6, 4, -0.3, 37.85, 0.12},
      {14, "Embu", 6, 5, -0.55, 37.55, 0.12},
      {15, "Kitui", 7, 5, -1.37, 38.2, 0.35},
      {16, "Machakos", 7, 6, -1.45, 37.35, 0.2},
      {17, "Makueni", 6, 7, -2.0, 37.7, 0.25},
      {18, "Nyandarua", 4, 5, -0.35, 36.45, 0.15},
      {19, "Nyeri", 5, 4, -0.42, 36.95, 0.12},
      {20, "Kirinyaga", 5, 5, -0.55, 37.3, 0.08},
      {21, "Murang'a", 5, 6, -0.8, 37.05, 0.1},
      {22, "Kiambu", 6, 6, -1.05, 36.8, 0.12},
      {23, "Turkana", 2, 0, 3.3, 35.6, 0.7},
      {24, "West Pokot", 2, 1, 1.6, 35.3, 0.25},
      {25, "Samburu", 4, 2, 1.3, 37.0, 0.35},
      {26, "Trans-Nzoia", 2, 2, 1.05, 34.95, 0.1},
      {27, "Uasin Gishu", 2, 4, 0.52, 35.27, 0.12},
      {28, "Elgeyo-Marakwet", 3, 3, 0.8, 35.5, 0.15},
      {29, "Nandi", 3, 4, 0.18, 35.1, 0.12},
      {30, "Baringo", 4, 3, 0.6, 35.95, 0.25},
      {31, "Laikipia", 5, 3, 0.3, 36.8, 0.25},
      {32, "Nakuru", 4, 4, -0.35, 36.05, 0.2},
      {33, "Narok", 3, 7, -1.1, 35.85, 0.35},
      {34, "Kajiado", 4, 8, -2.0, 36.85, 0.3},
      {35, "Kericho", 3, 5, -0.37, 35.28, 0.1},
      {36, "Bomet", 3, 6, -0.78, 35.34, 0.1},
      {37, "Kakamega", 1, 4, 0.28, 34.75, 0.1},
      {38, "Vihiga", 2, 5, 0.07, 34.72, 0.05},
      {39, "Bungoma", 1, 3, 0.6, 34.6, 0.1},
      {40, "Busia", 0, 4, 0.45, 34.15, 0.08},
      {41, "Siaya", 1, 5, 0.06, 34.29, 0.1},
      {42, "Kisumu", 1, 6, -0.1, 34.8, 0.08},
      {43, "Homa Bay", 1, 7, -0.55, 34.5, 0.1},
      {44, "Migori", 1, 8, -1.06, 34.47, 0.1},
      {45, "Kisii", 2, 6, -0.68, 34.77, 0.06},
      {46, "Nyamira", 2, 7, -0.57, 34.94, 0.05},
      {47, "Nairobi", 5, 7, -1.29, 36.82, 0.06},
  };
  return kCounties;
}

// Skips empty and '#' lines. Every other line needs kind, id and parent separated by tabs, with
// the rest of the line as the name. "K" rows become constituencies with a county parent, and "W"
// rows become wards with a constituency parent. Any other kind or a short line throws
// runtime_error, and a non-numeric id throws from stoi.
Areas load_areas() {
  Areas areas;
  std::istringstream in(kKenyaAreasTsv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind, id, parent, name;
    if (!std::getline(fields, kind, '\t') || !std::getline(fields, id, '\t') ||
        !std::getline(fields, parent, '\t') || !std::getline(fields, name)) {
      throw std::runtime_error("malformed area line: " + line);
    }
    if (kind == "K") {
      areas.constituencies.push_back({std::stoi(id), std::stoi(parent), name});
    } else if (kind == "W") {
      areas.wards.push_back({std::stoi(id), std::stoi(parent), name});
    } else {
      throw std::runtime_error("unknown area kind: " + line);
    }
  }
  return areas;
}

void seed_geography(storage::Database::Connection& db, const Areas& areas, Prng& rng) {
  auto insert_county =
      db.prepare("INSERT INTO counties(id, name, grid_col, grid_row) VALUES (?, ?, ?, ?)");
  // Maps let each ward reach its county without searching; the .at lookups below throw
  // std::out_of_range when a parent id is absent.
  std::map<int, const County*> county_by_id;
  for (const County& county : counties()) {
    insert_county.run({int64_t{county.id}, std::string(county.name), int64_t{county.grid_col},
                       int64_t{county.grid_row}});
    county_by_id[county.id] = &county;
  }

  auto insert_constituency =
      db.prepare("INSERT INTO constituencies(id, name, county_id) VALUES (?, ?, ?)");
  std::map<int, const Constituency*> constituency_by_id;
  for (const Constituency& constituency : areas.constituencies) {
    insert_constituency.run(
        {int64_t{constituency.id}, constituency.name, int64_t{constituency.county_id}});
    constituency_by_id[constituency.id] = &constituency;
  }

  auto insert_ward = db.prepare("INSERT INTO wards(id, name, constituency_id) VALUES (?, ?, ?)");
  auto insert_centre = db.prepare("INSERT INTO reg_centres(id, name, ward_id) VALUES (?, ?, ?)");
  auto insert_station = db.prepare(
      "INSERT INTO stations(id, name, code, reg_centre_id, ward_id, constituency_id, county_id, "
      "registered_voters, lat, lng) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

  // Numbers centres per constituency across all its wards, so the centre part of a station code is
  // unique within its constituency.
  std::map<int, int> centres_in_constituency;
  // Centre and station ids count from 1 in ward order.
  int64_t centre_id = 0;
  int64_t station_id = 0;
  for (const Ward& ward : areas.wards) {
    insert_ward.run({int64_t{ward.id}, ward.name, int64_t{ward.constituency_id}});
    const Constituency& constituency = *constituency_by_id.at(ward.constituency_id);
    const County& county = *county_by_id.at(constituency.county_id);
    // Each coordinate is the county centre plus a uniform offset within its spread; Mombasa, at
    // latitude -4.03 with spread 0.04, gives a latitude between -4.07 and -3.99.
    const double ward_lat = county.lat + rng.uniform(-county.spread, county.spread);
    const double ward_lng = county.lng + rng.uniform(-county.spread, county.spread);

    const int centre_count = static_cast<int>(rng.between(1, 3));
    const size_t first_kind = static_cast<size_t>(rng.between(0, kVenueKinds.size() - 1));
    for (int c = 0; c < centre_count; ++c) {
      ++centre_id;
      const int centre_no = ++centres_in_constituency[constituency.id];
      std::string centre_name =
          place_stem(ward.name) + " " + kVenueKinds[(first_kind + c) % kVenueKinds.size()];
      insert_centre.run({centre_id, centre_name, int64_t{ward.id}});
      // Streams of one centre share its venue and so its position.
      const double lat = ward_lat + rng.uniform(-0.01, 0.01);
      const double lng = ward_lng + rng.uniform(-0.01, 0.01);
      // Two chances in five of a single stream, otherwise two to four streams.
      const int streams = static_cast<int>(rng.chance(0.4) ? 1 : rng.between(2, 4));
      for (int s = 1; s <= streams; ++s) {
        ++station_id;
        // A single stream takes the centre name unchanged; otherwise each name gains " Stream 1",
        // " Stream 2" and so on.
        std::string name =
            streams == 1 ? centre_name : centre_name + " Stream " + std::to_string(s);
        insert_station.run({station_id, name,
                            station_code(county.id, constituency.id, centre_no, s), centre_id,
                            int64_t{ward.id}, int64_t{constituency.id}, int64_t{county.id},
                            rng.between(kMinVoters, kMaxVoters), lat, lng});
      }
    }
  }
  // The register search looks in one stored lower-case text instead of
  // joining and folding four names per station on every keystroke.
  db.exec_script(R"sql(
    UPDATE stations SET search_text = lower(
      name || ' ' || code || ' ' ||
      (SELECT w.name FROM wards w WHERE w.id = stations.ward_id) || ' ' ||
      (SELECT k.name FROM constituencies k WHERE k.id = stations.constituency_id));
  )sql");
}

}  // namespace tallyvane::seed
