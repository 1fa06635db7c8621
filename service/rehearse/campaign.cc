/*
 * Creates a rehearsal campaign by copying rows of the source campaign inside a single
 * conn.transaction callback. It first checks that the source exists, then picks the lowest unused
 * number n, then inserts copies of the campaign, its races, their candidates, memberships, agents
 * and assignments under ids built from n. No result tables are copied, so the new campaign starts
 * empty.
 */
#include "rehearse/campaign.h"

#include "core/timefmt.h"

namespace tallyvane::rehearse {

std::string create_rehearsal_campaign(storage::Database& db, int64_t now_ms) {
  return db.with([&](storage::Database::Connection& conn) {
    return conn.transaction([&] {
      auto source = conn.prepare("SELECT 1 FROM campaigns WHERE id = ?");
      source.bind_all({std::string(kSourceCampaign)});
      // A missing source throws before anything is inserted.
      if (!source.step()) {
        throw storage::DatabaseError(std::string("the campaign ") + kSourceCampaign +
                                     " to copy is missing");
      }
      // Probes ids from cmp-rehearsal-1 upwards and stops at the first absent one. With 1 and 2
      // taken, n becomes 3; with only 1 and 3 taken, the gap at 2 is reused.
      int64_t n = 1;
      auto taken = conn.prepare("SELECT 1 FROM campaigns WHERE id = ?");
      for (;; ++n) {
        taken.bind_all({"cmp-rehearsal-" + std::to_string(n)});
        if (!taken.step()) break;
      }
      const std::string suffix = "rehearsal-" + std::to_string(n);
      const std::string id = "cmp-" + suffix, race = "race-" + suffix;
      const std::string src = kSourceCampaign;
      // The copy is active, stamped with now_ms, has tours_enabled and requires_mfa set to 0, and
      // is listed after every existing campaign.
      conn.prepare(
              "INSERT INTO campaigns(id, name, race_type, candidate_name, candidate_party, status, "
              "created_at, plan_tier, election_date, party_account_id, county_id, constituency_id, "
              "ward_id, field_module, tours_enabled, centre_label, requires_mfa, listing_order) "
              "SELECT ?, ?, race_type, candidate_name, candidate_party, 'active', ?, plan_tier, ?, "
              "party_account_id, county_id, constituency_id, ward_id, field_module, 0, "
              "centre_label, 0, (SELECT max(listing_order) + 1 FROM campaigns) "
              "FROM campaigns WHERE id = ?")
          .run({id, "Election day rehearsal " + std::to_string(n), iso_utc(now_ms),
                nairobi_date_plus_days(now_ms, 0), src});
      // Each race id keeps whatever follows its first 19 characters (the length of
      // 'race-president-2027') under the new prefix, so 'race-president-2027-x' becomes
      // 'race-rehearsal-1-x'. The candidates insert rebuilds the same ids from the joined race, so
      // candidates point at these copies.
      conn.prepare(
              "INSERT INTO races(id, campaign_id, race_type, form_code, label, jurisdiction_type, "
              "candidate_name, party_name, sort_order) "
              "SELECT ? || substr(id, length('race-president-2027') + 1), ?, race_type, "
              "form_code, label, jurisdiction_type, candidate_name, party_name, sort_order "
              "FROM races WHERE campaign_id = ?")
          .run({race, id, src});
      conn.prepare(
              "INSERT INTO candidates(id, race_id, name, party, color, sort_order, source) "
              "SELECT c.id || '-' || ?, ? || substr(r.id, length('race-president-2027') + 1), "
              "c.name, c.party, c.color, c.sort_order, c.source "
              "FROM candidates c JOIN races r ON r.id = c.race_id WHERE r.campaign_id = ?")
          .run({suffix, race, src});
      conn.prepare(
              "INSERT INTO memberships(user_id, campaign_id, role, capabilities) "
              "SELECT user_id, ?, role, capabilities FROM memberships WHERE campaign_id = ?")
          .run({id, src});
      // Agent ids gain the suffix so they don't collide with the source's, and last_active_at
      // starts empty. Assignments append the same suffix, so each station points at the copied
      // agent.
      conn.prepare(
              "INSERT INTO agents(id, campaign_id, user_id, name, phone, email, status, "
              "campaign_role, field_roles, last_active_at, created_at) "
              "SELECT id || '-' || ?, ?, user_id, name, phone, email, status, campaign_role, "
              "field_roles, NULL, created_at FROM agents WHERE campaign_id = ?")
          .run({suffix, id, src});
      conn.prepare(
              "INSERT INTO assignments(campaign_id, station_id, agent_id) "
              "SELECT ?, station_id, agent_id || '-' || ? FROM assignments WHERE campaign_id = ?")
          .run({id, suffix, src});
      return id;
    });
  });
}

}  // namespace tallyvane::rehearse
