// The steps of seeding, in the order seed_election runs them.
#pragma once

#include <cstdint>

#include "core/prng.h"
#include "storage/database.h"

namespace tallyvane::seed {

void seed_accounts(storage::Database::Connection& db);
void seed_campaigns(storage::Database::Connection& db, int64_t now_ms, Prng& rng);
void seed_memberships(storage::Database::Connection& db);
void seed_field_teams(storage::Database::Connection& db, int64_t now_ms, Prng& rng);
// Previous election turnout and identified supporters per ward (seed/baselines.cc).
void seed_ward_baselines(storage::Database::Connection& db);
// Results of the counting and closed campaigns (seed/results.cc).
void seed_results(storage::Database::Connection& db, int64_t now_ms);
// Supervisor actions on stations whose result needs one (seed/supervisor_actions.cc).
void seed_supervisor_actions(storage::Database::Connection& db, int64_t now_ms);
// Incidents reported from the field (seed/incidents.cc).
void seed_incidents(storage::Database::Connection& db, int64_t now_ms);

}  // namespace tallyvane::seed
