// Result states of assigned stations: most are still plain "assigned"; some
// are verified or awaiting review, and a few need a re-upload or a
// supervisor, so that every badge and the supervisor actions have stations to
// show on. Its own generator keeps the rest of the seed unchanged.
#include <string>
#include <vector>

#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

constexpr uint64_t kStationStateSeed = 20270811;

// Cumulative shares of the states among assigned stations.
struct StateShare {
  double upto;
  const char* status;
};
constexpr StateShare kStateShares[] = {
    {0.24, "verified"},        {0.36, "awaiting_review"},     {0.40, "needs_reupload"},
    {0.43, "supervisor_required"}, {0.44, "escalated"},       {0.45, "unresolved"},
};

}  // namespace

void seed_station_states(storage::Database::Connection& db, int64_t now_ms) {
  Prng rng(kStationStateSeed);
  auto assigned = db.prepare(
      "SELECT a.campaign_id, a.station_id FROM assignments a JOIN campaigns c "
      "ON c.id = a.campaign_id ORDER BY c.listing_order, a.station_id");
  assigned.bind_all({});
  auto insert = db.prepare(
      "INSERT INTO station_states(campaign_id, station_id, status, updated_ms) "
      "VALUES (?, ?, ?, ?)");
  while (assigned.step()) {
    const double draw = rng.uniform(0.0, 1.0);
    for (const StateShare& share : kStateShares) {
      if (draw < share.upto) {
        insert.run({assigned.text_at(0), assigned.int_at(1), std::string(share.status),
                    now_ms - rng.between(1, 600) * 60000});
        break;
      }
    }
  }
}

}  // namespace tallyvane::seed
