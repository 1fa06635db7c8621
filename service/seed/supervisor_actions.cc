// Supervisor actions already taken on election night: in the counting
// campaigns a supervisor has dealt with about a third of the stations whose
// result needs one (escalated, marked unresolved or the agent asked for a new
// photo, in turn); in a closed campaign every such station was marked
// unresolved. Runs after the results, since those decide which stations need
// a supervisor. Its own generator keeps the rest of the seed unchanged.
#include <array>
#include <string>
#include <string_view>

#include "results/station_status.h"
#include "results/tallies.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

constexpr uint64_t kSupervisorActionSeed = 20270811;
constexpr double kActedShare = 0.34;
constexpr std::array<std::string_view, 3> kActions = {"escalated", "unresolved", "needs_reupload"};

}  // namespace

void seed_supervisor_actions(storage::Database::Connection& db, int64_t now_ms) {
  Prng rng(kSupervisorActionSeed);
  // Each campaign's first race, as its register shows by default.
  auto waiting = db.prepare(std::string(R"sql(
    SELECT c.id, s.id, c.status IN ('post_election', 'archived')
    FROM campaigns c
    JOIN races r ON r.id = (SELECT id FROM races WHERE campaign_id = c.id
                            ORDER BY sort_order, id LIMIT 1)
    JOIN stations s ON )sql") +
                            results::kStationInScope + R"sql(
    WHERE EXISTS (SELECT 1 FROM submissions WHERE campaign_id = c.id)
      AND )sql" + results::station_status_sql("c.id", "r.id", "NULL") +
                            R"sql( = 'supervisor_required'
    ORDER BY c.listing_order, s.id)sql");
  waiting.bind_all({});
  size_t turn = 0;
  while (waiting.step()) {
    const bool closed = waiting.int_at(2) != 0;
    if (!closed && !rng.chance(kActedShare)) continue;
    const std::string_view status = closed ? "unresolved" : kActions[turn++ % kActions.size()];
    results::record_supervisor_action(db, waiting.text_at(0), waiting.int_at(1),
                                      std::string(status), "", "usr-admin", now_ms);
  }
}

}  // namespace tallyvane::seed
