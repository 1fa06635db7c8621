// A fresh campaign for a rehearsal: a copy of the national counting campaign
// (its race, ballot, members, agents and their stations) with no results, so
// the seeded campaigns stay as they are.
#pragma once

#include <cstdint>
#include <string>

#include "storage/database.h"

namespace tallyvane::rehearse {

// The campaign every rehearsal campaign is copied from.
inline constexpr const char* kSourceCampaign = "cmp-president-2027";

// Creates "cmp-rehearsal-<n>" with the next free n and returns its id.
// Throws storage::DatabaseError when the source campaign is missing.
std::string create_rehearsal_campaign(storage::Database& db, int64_t now_ms);

}  // namespace tallyvane::rehearse
