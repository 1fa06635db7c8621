/*
 * Fills an empty database with the synthetic election, one step after another in a fixed order.
 */
#include "seed/seed.h"

#include "seed/geography.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {
constexpr uint64_t kElectionSeed = 20270810;
}

void seed_election(storage::Database::Connection& db, int64_t now_ms) {
  // Geography, campaigns and field teams draw from this one generator in turn, so reordering them
  // shifts every later draw.
  Prng rng(kElectionSeed);
  seed_geography(db, load_areas(), rng);
  seed_accounts(db);
  seed_campaigns(db, now_ms, rng);
  seed_memberships(db);
  seed_field_teams(db, now_ms, rng);
  seed_results(db, now_ms);
  seed_supervisor_actions(db, now_ms);
  seed_incidents(db, now_ms);
  seed_ward_baselines(db);
}

}  // namespace tallyvane::seed
