// Seeded field agents and their station assignments. Agents usually cover
// one or two streams of one registration centre; a share of every campaign's
// stations stays unassigned, and a few agents wait without a station.
#include <string>
#include <vector>

#include "core/timefmt.h"
#include "seed/catalogue.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

using storage::Value;

// Pool of given names for generated agents; each agent other than the account draws one at random
// and appends " Mfano" and its per-campaign number, so repeated draws still give distinct names
// within a campaign.
constexpr const char* kFirstNames[] = {
    "Achieng", "Wanjiru",  "Kiptoo", "Mwende",  "Otieno", "Nafula",   "Kamau",    "Chebet",
    "Mutua",   "Akinyi",   "Barasa", "Wairimu", "Koech",  "Nyambura", "Odhiambo", "Jepkemboi",
    "Kilonzo", "Adhiambo", "Wekesa", "Muthoni", "Rotich", "Atieno",   "Ndung'u",  "Naliaka"};

// Agents added after station assignment, holding no stations; the first is inactive and the rest
// active.
constexpr int kIdleAgentsPerCampaign = 3;

// Chance that an agent starts at each station visited: post-election campaigns get the densest
// cover (0.9), archived ones the thinnest (0.6), and any other status 0.72.
double assigned_share(const std::string& status) {
  if (status == "post_election") return 0.9;
  if (status == "archived") return 0.6;
  return 0.72;
}

struct CentreStations {
  int64_t centre_id = -1;
  std::vector<int64_t> stations;
};

// The SQL scopes by the narrowest area the campaign sets (ward before constituency before county)
// and takes every station when none is set.
std::vector<CentreStations> stations_in_scope(storage::Database::Connection& db,
                                              const std::string& campaign_id) {
  auto rows = db.prepare(R"sql(
    SELECT s.id, s.reg_centre_id FROM stations s, campaigns c
    WHERE c.id = ? AND CASE
      WHEN c.ward_id IS NOT NULL THEN s.ward_id = c.ward_id
      WHEN c.constituency_id IS NOT NULL THEN s.constituency_id = c.constituency_id
      WHEN c.county_id IS NOT NULL THEN s.county_id = c.county_id
      ELSE 1 END
    ORDER BY s.reg_centre_id, s.id)sql");
  rows.bind_all({campaign_id});
  std::vector<CentreStations> centres;
  while (rows.step()) {
    // Rows arrive sorted by centre, so a new group starts only when the centre id changes, and
    // each centre yields exactly one group.
    if (centres.empty() || centres.back().centre_id != rows.int_at(1)) {
      centres.push_back({rows.int_at(1), {}});
    }
    centres.back().stations.push_back(rows.int_at(0));
  }
  return centres;
}

}  // namespace

// Campaigns are read in listing order, so random draws and phone serials follow that order; each
// campaign gets its deployed agents centre by centre, then its idle ones.
void seed_field_teams(storage::Database::Connection& db, int64_t now_ms, Prng& rng) {
  struct CampaignRow {
    std::string id, status, created_at;
  };
  std::vector<CampaignRow> campaigns;
  auto list = db.prepare("SELECT id, status, created_at FROM campaigns ORDER BY listing_order");
  list.bind_all({});
  while (list.step()) campaigns.push_back({list.text_at(0), list.text_at(1), list.text_at(2)});

  auto insert_agent = db.prepare(
      "INSERT INTO agents(id, campaign_id, user_id, name, phone, email, status, campaign_role, "
      "field_roles, last_active_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  auto insert_assignment =
      db.prepare("INSERT INTO assignments(campaign_id, station_id, agent_id) VALUES (?, ?, ?)");

  // Counts across all campaigns, unlike agent_no, which restarts per campaign, so every phone
  // number and sample email is distinct.
  int64_t phone_serial = 0;
  for (const CampaignRow& campaign : campaigns) {
    int agent_no = 0;
    auto add_agent = [&](const std::string& status) {
      ++agent_no;
      ++phone_serial;
      // Drops the first four characters of the campaign id: "cmp-mca-kondele" with agent 2 gives
      // "agt-mca-kondele-2".
      const std::string id = "agt-" + campaign.id.substr(4) + "-" + std::to_string(agent_no);
      // The seeded agent account is the first agent of the presidential campaign.
      const bool is_account = campaign.id == kPresident && agent_no == 1;
      char phone[20];
      std::snprintf(phone, sizeof phone, "+254711%06lld", static_cast<long long>(phone_serial));
      const std::string name =
          is_account ? "Juma Mfano"
                     : std::string(kFirstNames[rng.between(0, std::size(kFirstNames) - 1)]) +
                           " Mfano " + std::to_string(agent_no);
      const std::string email =
          is_account ? "agent@tallyvane.test"
                     : "agent" + std::to_string(phone_serial) + "@sample.tallyvane.test";
      // Inactive agents have no last activity; others were active between 5 minutes and three days
      // before now, the minutes scaled by 60000 to milliseconds.
      Value last_active = status == "inactive"
                              ? Value(nullptr)
                              : Value(iso_utc(now_ms - rng.between(5, 3 * 24 * 60) * 60000));
      insert_agent.run({id, campaign.id,
                        is_account ? Value(std::string("usr-agent")) : Value(nullptr), name,
                        std::string(phone), email, status, std::string("campaign_agent"),
                        std::string("[\"polling_agent\"]"), last_active, campaign.created_at});
      return id;
    };

    const double share = assigned_share(campaign.status);
    for (const CentreStations& centre : stations_in_scope(db, campaign.id)) {
      size_t i = 0;
      // A failed chance skips one station and leaves it unassigned; a success creates an agent for
      // the next one or two stations.
      while (i < centre.stations.size()) {
        if (!rng.chance(share)) {
          ++i;
          continue;
        }
        const std::string agent_id = add_agent("deployed");
        // Clipped to the stations left, so with three stations and i at 2, a draw of 2 still takes
        // one.
        const size_t take =
            std::min(centre.stations.size() - i, static_cast<size_t>(rng.between(1, 2)));
        for (size_t k = 0; k < take; ++k) {
          insert_assignment.run({campaign.id, centre.stations[i + k], agent_id});
        }
        i += take;
      }
    }
    for (int idle = 0; idle < kIdleAgentsPerCampaign; ++idle) {
      add_agent(idle == 0 ? "inactive" : "active");
    }
  }
}

}  // namespace tallyvane::seed
