// The previous election in each ward of a campaign's area, and the supporters
// the campaign's canvassers identified there: what the debrief compares the
// day's results against. The Kondele MCA campaign has no previous election
// attached, and the Nairobi governor campaign collected no supporter lists.
#include <cmath>
#include <string>

#include "seed/catalogue.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

// Its own sequence, so that adding baselines leaves every other seeded figure as it was.
constexpr uint64_t kBaselineSeed = 20220809;

}  // namespace

void seed_ward_baselines(storage::Database::Connection& db) {
  Prng rng(kBaselineSeed);
  auto wards = db.prepare(R"sql(
    SELECT c.id, s.ward_id, sum(s.registered_voters) FROM stations s, campaigns c
    WHERE CASE
      WHEN c.ward_id IS NOT NULL THEN s.ward_id = c.ward_id
      WHEN c.constituency_id IS NOT NULL THEN s.constituency_id = c.constituency_id
      WHEN c.county_id IS NOT NULL THEN s.county_id = c.county_id
      ELSE 1 END
    GROUP BY c.id, s.ward_id ORDER BY c.id, s.ward_id)sql");
  wards.bind_all({});
  auto insert = db.prepare(
      "INSERT INTO ward_baselines(campaign_id, ward_id, baseline_turnout_pct, "
      "supporters_identified) VALUES (?, ?, ?, ?)");
  while (wards.step()) {
    const std::string campaign_id = wards.text_at(0);
    if (campaign_id == kMcaKondele) continue;
    const double turnout = std::round(rng.uniform(58.0, 80.0) * 10) / 10;
    int64_t supporters = 0;
    // One ward in ten saw no canvassing at all.
    if (campaign_id != kGovernorNairobi && !rng.chance(0.1)) {
      supporters = static_cast<int64_t>(wards.int_at(2) * rng.uniform(0.02, 0.14));
    }
    insert.run({campaign_id, wards.int_at(1), turnout, supporters});
  }
}

}  // namespace tallyvane::seed
