// Kenya's electoral geography for the seeded election: the 47 counties (with
// their hexagon-grid cells and approximate centres), the real constituencies
// and wards, and generated registration centres and polling stations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/prng.h"
#include "storage/database.h"

namespace tallyvane::seed {

struct County {
  int id;
  const char* name;
  int grid_col;
  int grid_row;
  double lat;  // approximate centre
  double lng;
  double spread;  // degrees around the centre that stations may take
};

struct Constituency {
  int id;
  int county_id;
  std::string name;
};

struct Ward {
  int id;
  int constituency_id;
  std::string name;
};

// The 47 counties, ordered by id.
const std::vector<County>& counties();

// Constituencies and wards from the bundled area list.
struct Areas {
  std::vector<Constituency> constituencies;
  std::vector<Ward> wards;
};
Areas load_areas();

// Writes counties, constituencies and wards, then generates one to three
// registration centres per ward with one to four streams (stations) each.
void seed_geography(storage::Database::Connection& db, const Areas& areas, Prng& rng);

}  // namespace tallyvane::seed
