// Seeded accounts, one per role and capability set the console tells apart,
// and their campaign memberships. Display names use the surname "Mfano"
// (Swahili for "example") so that they read as sample data.
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "seed/catalogue.h"
#include "seed/parts.h"

namespace tallyvane::seed {

namespace {

// One users row. id, email, full_name, role and created_at must be set in every entry, because
// seed_accounts builds std::string from them with no null check. phone and admin_tier go through
// text_or_null instead.
struct AccountSeed {
  const char* id;
  const char* email;
  const char* full_name;
  const char* role;
  const char* admin_tier = nullptr;  // null when none
  // A null phone is stored as SQL NULL. Only usr-nocampaigns has none.
  const char* phone = nullptr;
  const char* created_at;
};

// Listed in this order on the approval page: the administrator first.
constexpr AccountSeed kAccounts[] = {
    {.id = "usr-admin",
     .email = "admin@tallyvane.test",
     .full_name = "Amina Mfano",
     .role = "campaign_admin",
     .phone = "+254700100001",
     .created_at = "2026-01-05T08:00:00.000Z"},
    {.id = "usr-platform",
     .email = "platform@tallyvane.test",
     .full_name = "Paulo Mfano",
     .role = "platform_admin",
     .admin_tier = "Platform operator",
     .phone = "+254700100002",
     .created_at = "2025-11-20T08:00:00.000Z"},
    {.id = "usr-reviewer",
     .email = "reviewer@tallyvane.test",
     .full_name = "Rehema Mfano",
     .role = "campaign_viewer",
     .phone = "+254700100003",
     .created_at = "2026-02-11T08:00:00.000Z"},
    {.id = "usr-conflicts",
     .email = "conflicts@tallyvane.test",
     .full_name = "Kito Mfano",
     .role = "campaign_viewer",
     .phone = "+254700100004",
     .created_at = "2026-02-12T08:00:00.000Z"},
    {.id = "usr-anomalies",
     .email = "anomalies@tallyvane.test",
     .full_name = "Imani Mfano",
     .role = "campaign_viewer",
     .phone = "+254700100005",
     .created_at = "2026-02-12T09:00:00.000Z"},
    {.id = "usr-agent",
     .email = "agent@tallyvane.test",
     .full_name = "Juma Mfano",
     .role = "agent",
     .phone = "+254700100006",
     .created_at = "2026-03-02T08:00:00.000Z"},
    {.id = "usr-viewer",
     .email = "viewer@tallyvane.test",
     .full_name = "Wema Mfano",
     .role = "campaign_viewer",
     .phone = "+254700100007",
     .created_at = "2026-03-03T08:00:00.000Z"},
    {.id = "usr-nocampaigns",
     .email = "nocampaigns@tallyvane.test",
     .full_name = "Nuru Mfano",
     .role = "voter",
     .created_at = "2026-04-01T08:00:00.000Z"},
    {.id = "usr-mfa",
     .email = "mfa@tallyvane.test",
     .full_name = "Salim Mfano",
     .role = "campaign_admin",
     .phone = "+254700100009",
     .created_at = "2026-01-06T08:00:00.000Z"},
};

// One user's membership: the same role and capability list applied to every listed campaign.
// seed_memberships writes one row per campaign.
struct MembershipSeed {
  const char* user_id;
  const char* role;
  // These are views, copied into std::string only when the rows are written.
  std::vector<std::string_view> capabilities;
  std::vector<std::string_view> campaigns;
};

// usr-nocampaigns has no entry here, so that account belongs to no campaign. usr-mfa is the only
// member of kSenatorNakuruMfa.
std::vector<MembershipSeed> memberships() {
  // The full capability set from kAllCapabilities, given to both campaign_admin accounts.
  const std::vector<std::string_view> all(kAllCapabilities.begin(), kAllCapabilities.end());
  // Ten campaigns. kSenatorNakuruMfa is left out, so usr-admin and usr-platform are not its
  // members.
  const std::vector<std::string_view> every_open_campaign = {
      kPresident,        kGovernorNairobi,     kMpKibraByElection,
      kMcaKondele,       kSlateSenatorKiambu,  kSlateWomanRepKiambu,
      kSlateMpThikaTown, kGovernorMombasa2022, kMpNyali2017, kCountyTicketKisumu};
  // Membership roles are separate from the account role in users. For example, usr-reviewer is
  // campaign_viewer there and campaign_reviewer here.
  return {
      {.user_id = "usr-admin",
       .role = "campaign_admin",
       .capabilities = all,
       .campaigns = every_open_campaign},
      {.user_id = "usr-platform",
       .role = "platform_admin",
       .capabilities = {"campaign.read", "dashboard.view", "field.read", "export"},
       .campaigns = every_open_campaign},
      {.user_id = "usr-reviewer",
       .role = "campaign_reviewer",
       .capabilities = {"results.review", "dashboard.view", "campaign.read", "field.read"},
       .campaigns = {kPresident, kGovernorNairobi, kMpKibraByElection, kSlateSenatorKiambu,
                     kSlateWomanRepKiambu, kSlateMpThikaTown}},
      {.user_id = "usr-conflicts",
       .role = "conflicts_resolver",
       .capabilities = {"campaign.read", "conflicts.resolve"},
       .campaigns = {kPresident, kGovernorNairobi}},
      {.user_id = "usr-anomalies",
       .role = "anomaly_analyst",
       .capabilities = {"campaign.read", "anomalies.triage"},
       .campaigns = {kPresident, kGovernorNairobi}},
      {.user_id = "usr-agent",
       .role = "campaign_agent",
       .capabilities = {"campaign.read", "results.submit"},
       .campaigns = {kPresident}},
      {.user_id = "usr-viewer",
       .role = "campaign_viewer",
       .capabilities = {"campaign.read", "dashboard.view"},
       .campaigns = {kPresident, kGovernorNairobi, kGovernorMombasa2022, kMpNyali2017}},
      {.user_id = "usr-mfa",
       .role = "campaign_admin",
       .capabilities = all,
       .campaigns = {kSenatorNakuruMfa}},
  };
}

// A null pointer becomes SQL NULL; used for phone and admin_tier.
storage::Value text_or_null(const char* text) {
  return text ? storage::Value(std::string(text)) : storage::Value(nullptr);
}

}  // namespace

void seed_accounts(storage::Database::Connection& db) {
  auto insert = db.prepare(
      "INSERT INTO users(id, email, phone, full_name, role, admin_tier, created_at, listing_order) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // listing_order follows array position from 0: usr-admin gets 0 and usr-mfa gets 8.
  int64_t order = 0;
  for (const AccountSeed& account : kAccounts) {
    // Values follow the column list, not the struct's field order, so phone is bound third.
    insert.run({std::string(account.id), std::string(account.email), text_or_null(account.phone),
                std::string(account.full_name), std::string(account.role),
                text_or_null(account.admin_tier), std::string(account.created_at), order++});
  }
}

// Writes one row per user and campaign pair. For example, usr-admin's ten campaigns give ten rows
// that share one capabilities text.
void seed_memberships(storage::Database::Connection& db) {
  auto insert = db.prepare(
      "INSERT INTO memberships(user_id, campaign_id, role, capabilities) VALUES (?, ?, ?, ?)");
  for (const MembershipSeed& membership : memberships()) {
    // Built once per membership and stored as compact JSON array text, e.g.
    // ["campaign.read","results.submit"] for usr-agent.
    nlohmann::json capabilities = nlohmann::json::array();
    for (std::string_view capability : membership.capabilities) {
      capabilities.push_back(std::string(capability));
    }
    for (std::string_view campaign : membership.campaigns) {
      insert.run({std::string(membership.user_id), std::string(campaign),
                  std::string(membership.role), capabilities.dump()});
    }
  }
}

}  // namespace tallyvane::seed
