// The register reads the stations screen makes again on every key typed in
// its search (agents, assignments, the station list), kept while the
// database is unchanged so that a search costs a scan of the kept register
// instead of the queries.
#pragma once

#include <string>

#include "routes/station_json.h"
#include "storage/read_memo.h"

namespace tallyvane::routes {

struct RegisterMemo {
  // The agents and assignments answers, by endpoint and campaign.
  storage::ReadMemo<std::string> answers{16};
  // Each campaign's register, by campaign and race.
  storage::ReadMemo<stations::StationIndex> registers{8};

  // A key of two parts that no other pair of parts gives.
  static std::string key(const std::string& first, const std::string& second) {
    return std::to_string(first.size()) + ':' + first + second;
  }
};

}  // namespace tallyvane::routes
