// The setup checklist: which of the steps before election day a campaign has
// taken, read from its real state, and the steps it marked as not needed.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

using storage::Database;

// Every step the console lists, by the key both sides use.
constexpr std::array<std::string_view, 11> kStepKeys = {
    "office_staff",  "polling_agents",    "mobilizers",        "ballot_candidates",
    "election_date", "forms_and_guides",  "stations_assigned", "imported_contacts",
    "phones_clean",  "centre_data_ready", "leaders_assigned"};

// Runs a count query whose one parameter is the campaign id and returns its first column; a
// count(*) always yields one row, so step() is not checked and a campaign with no matching rows
// gives 0.
int64_t count_of(Database::Connection& db, const char* sql, const std::string& campaign_id) {
  auto row = db.prepare(sql);
  row.bind_all({campaign_id});
  row.step();
  return row.int_at(0);
}

// Builds the checklist from live table counts: "setup" maps each step key to done or not done,
// "counts" gives the numbers behind those answers, "skipped" lists the saved skips in stored
// order, and "hidden" marks a closed campaign. Both routes answer with it, so a PUT returns the
// same shape as a GET.
http::json checklist(Database::Connection& db, const std::string& campaign_id) {
  auto campaign = db.prepare("SELECT election_date, status FROM campaigns WHERE id = ?");
  campaign.bind_all({campaign_id});
  campaign.step();
  // A NULL election_date and an empty one both count as no date.
  const bool has_date = !campaign.is_null(0) && !campaign.text_at(0).empty();
  const std::string status = campaign.text_at(1);

  // Office staff: members other than administrators and field agents.
  const int64_t staff = count_of(db,
                                 "SELECT count(*) FROM memberships WHERE campaign_id = ? AND role "
                                 "NOT IN ('campaign_admin', 'platform_admin', 'campaign_agent')",
                                 campaign_id);
  // Membership is read from the agent's field_roles JSON array, so an agent holding both roles
  // counts here and in mobilizers.
  const int64_t polling_agents =
      count_of(db,
               "SELECT count(*) FROM agents WHERE campaign_id = ? AND EXISTS "
               "(SELECT 1 FROM json_each(agents.field_roles) WHERE value = 'polling_agent')",
               campaign_id);
  const int64_t mobilizers =
      count_of(db,
               "SELECT count(*) FROM agents WHERE campaign_id = ? AND EXISTS "
               "(SELECT 1 FROM json_each(agents.field_roles) WHERE value = 'mobilizer')",
               campaign_id);
  // Counts every agent of the campaign, not only polling agents, so one unassigned mobilizer also
  // keeps "stations_assigned" false.
  const int64_t agents_without_station =
      count_of(db,
               "SELECT count(*) FROM agents a WHERE a.campaign_id = ? AND NOT EXISTS "
               "(SELECT 1 FROM assignments s WHERE s.agent_id = a.id)",
               campaign_id);
  const int64_t assigned_stations =
      count_of(db, "SELECT count(*) FROM assignments WHERE campaign_id = ?", campaign_id);
  // A race whose ballot holds nobody but the race's own candidate.
  const int64_t races_without_rival =
      count_of(db,
               "SELECT count(*) FROM races r WHERE r.campaign_id = ? AND NOT EXISTS "
               "(SELECT 1 FROM candidates c WHERE c.race_id = r.id AND "
               "lower(trim(c.name)) <> lower(trim(r.candidate_name)))",
               campaign_id);
  // Needed because races_without_rival is 0 for a campaign with no races; without this count an
  // empty ballot list would pass.
  const int64_t races =
      count_of(db, "SELECT count(*) FROM races WHERE campaign_id = ?", campaign_id);

  // Example: 2 races where one lists only its own candidate gives races_without_rival = 1, so
  // "ballot_candidates" is false; 3 polling agents with agents_without_station = 0 make
  // "stations_assigned" true.
  http::json setup = {
      {"office_staff", staff > 0},
      {"polling_agents", polling_agents > 0},
      {"mobilizers", mobilizers > 0},
      {"ballot_candidates", races > 0 && races_without_rival == 0},
      {"election_date", has_date},
      // The local service keeps no custom forms, field guides, contact lists
      // or area leaders, so these steps are never done here.
      {"forms_and_guides", false},
      {"stations_assigned", polling_agents > 0 && agents_without_station == 0},
      {"imported_contacts", false},
      {"phones_clean", false},
      {"centre_data_ready", false},
      {"leaders_assigned", false},
  };

  // Ordering by position returns the skips in the order save_skips wrote them.
  std::vector<std::string> skipped;
  auto skips =
      db.prepare("SELECT step_key FROM setup_skips WHERE campaign_id = ? ORDER BY position");
  skips.bind_all({campaign_id});
  while (skips.step()) skipped.push_back(skips.text_at(0));

  return {{"setup", std::move(setup)},
          {"counts",
           {{"office_staff", staff},
            {"polling_agents", polling_agents},
            {"mobilizers", mobilizers},
            {"assigned_stations", assigned_stations},
            {"agents_without_station", agents_without_station},
            {"races", races}}},
          {"skipped", std::move(skipped)},
          // A closed campaign has nothing left to set up.
          {"hidden", status == "post_election" || status == "archived"}};
}

// Reads the checklist inside the database's with() and sends it as the JSON answer.
void read_checklist(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    return checklist(db, call.campaign_id);
  }));
}

// Every entry is checked before the database is touched, so one unknown key rejects the whole
// request and nothing is written.
void save_skips(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const http::json body = http::parse_object_body(req);
  auto list = body.find("skipped");
  // A missing or non-array "skipped" is a 400; an empty array is accepted and clears every skip.
  if (list == body.end() || !list->is_array()) {
    throw ApiError(400, "\"skipped\" must be a list of step keys.", "invalid_request");
  }
  std::vector<std::string> keys;
  for (const http::json& entry : *list) {
    if (!entry.is_string() || std::find(kStepKeys.begin(), kStepKeys.end(),
                                        entry.get<std::string>()) == kStepKeys.end()) {
      throw ApiError(400, "\"skipped\" holds a step this checklist does not have.",
                     "invalid_request");
    }
    const std::string key = entry.get<std::string>();
    // Duplicates are dropped and the first occurrence wins: ["mobilizers", "phones_clean",
    // "mobilizers"] is stored as positions 0 and 1.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  http::send_json(res, call.service.db.with([&](Database::Connection& db) {
    // Delete and reinsert run in one transaction so the list is replaced whole, and the checklist
    // is read in the same transaction so the answer shows the new skips.
    return db.transaction([&] {
      db.prepare("DELETE FROM setup_skips WHERE campaign_id = ?").run({call.campaign_id});
      auto insert =
          db.prepare("INSERT INTO setup_skips(campaign_id, step_key, position) VALUES (?, ?, ?)");
      int64_t position = 0;
      for (const std::string& key : keys) insert.run({call.campaign_id, key, position++});
      return checklist(db, call.campaign_id);
    });
  }));
}

}  // namespace

// The GET needs campaign.read and the PUT needs campaign.settings; being a write, the PUT is also
// refused once the campaign is closed.
void add_setup_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/setup-checklist)",
                  "campaign.read", read_checklist);
  router.campaign(Method::Put, R"(/api/tallyvane/campaigns/([^/]+)/setup-checklist/skips)",
                  "campaign.settings", save_skips);
}

}  // namespace tallyvane::routes
