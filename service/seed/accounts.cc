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

struct AccountSeed {
  const char* id;
  const char* email;
  const char* full_name;
  const char* role;
  const char* admin_tier;  // null when none
  const char* phone;
  const char* created_at;
};

// Listed in this order on the approval page: the administrator first.
constexpr AccountSeed kAccounts[] = {
    {"usr-admin", "admin@tallyvane.test", "Amina Mfano", "campaign_admin", nullptr, "+254700100001",
     "2026-01-05T08:00:00.000Z"},
    {"usr-platform", "platform@tallyvane.test", "Paulo Mfano", "platform_admin",
     "Platform operator", "+254700100002", "2025-11-20T08:00:00.000Z"},
    {"usr-reviewer", "reviewer@tallyvane.test", "Rehema Mfano", "campaign_viewer", nullptr,
     "+254700100003", "2026-02-11T08:00:00.000Z"},
    {"usr-conflicts", "conflicts@tallyvane.test", "Kito Mfano", "campaign_viewer", nullptr,
     "+254700100004", "2026-02-12T08:00:00.000Z"},
    {"usr-anomalies", "anomalies@tallyvane.test", "Imani Mfano", "campaign_viewer", nullptr,
     "+254700100005", "2026-02-12T09:00:00.000Z"},
    {"usr-agent", "agent@tallyvane.test", "Juma Mfano", "agent", nullptr, "+254700100006",
     "2026-03-02T08:00:00.000Z"},
    {"usr-viewer", "viewer@tallyvane.test", "Wema Mfano", "campaign_viewer", nullptr,
     "+254700100007", "2026-03-03T08:00:00.000Z"},
    {"usr-nocampaigns", "nocampaigns@tallyvane.test", "Nuru Mfano", "voter", nullptr, nullptr,
     "2026-04-01T08:00:00.000Z"},
    {"usr-mfa", "mfa@tallyvane.test", "Salim Mfano", "campaign_admin", nullptr, "+254700100009",
     "2026-01-06T08:00:00.000Z"},
};

struct MembershipSeed {
  const char* user_id;
  const char* role;
  std::vector<std::string_view> capabilities;
  std::vector<std::string_view> campaigns;
};

std::vector<MembershipSeed> memberships() {
  const std::vector<std::string_view> all(kAllCapabilities.begin(), kAllCapabilities.end());
  const std::vector<std::string_view> every_open_campaign = {
      kPresident,        kGovernorNairobi,     kMpKibraByElection,
      kMcaKondele,       kSlateSenatorKiambu,  kSlateWomanRepKiambu,
      kSlateMpThikaTown, kGovernorMombasa2022, kMpNyali2017};
  return {
      {"usr-admin", "campaign_admin", all, every_open_campaign},
      {"usr-platform",
       "platform_admin",
       {"campaign.read", "dashboard.view", "field.read", "export"},
       every_open_campaign},
      {"usr-reviewer",
       "campaign_reviewer",
       {"results.review", "dashboard.view", "campaign.read", "field.read"},
       {kPresident, kGovernorNairobi, kMpKibraByElection, kSlateSenatorKiambu, kSlateWomanRepKiambu,
        kSlateMpThikaTown}},
      {"usr-conflicts",
       "conflicts_resolver",
       {"campaign.read", "conflicts.resolve"},
       {kPresident, kGovernorNairobi}},
      {"usr-anomalies",
       "anomaly_analyst",
       {"campaign.read", "anomalies.triage"},
       {kPresident, kGovernorNairobi}},
      {"usr-agent", "campaign_agent", {"campaign.read", "results.submit"}, {kPresident}},
      {"usr-viewer",
       "campaign_viewer",
       {"campaign.read", "dashboard.view"},
       {kPresident, kGovernorNairobi, kGovernorMombasa2022, kMpNyali2017}},
      {"usr-mfa", "campaign_admin", all, {kSenatorNakuruMfa}},
  };
}

storage::Value text_or_null(const char* text) {
  return text ? storage::Value(std::string(text)) : storage::Value(nullptr);
}

}  // namespace

void seed_accounts(storage::Database::Connection& db) {
  auto insert = db.prepare(
      "INSERT INTO users(id, email, phone, full_name, role, admin_tier, created_at, listing_order) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  int64_t order = 0;
  for (const AccountSeed& account : kAccounts) {
    insert.run({std::string(account.id), std::string(account.email), text_or_null(account.phone),
                std::string(account.full_name), std::string(account.role),
                text_or_null(account.admin_tier), std::string(account.created_at), order++});
  }
}

void seed_memberships(storage::Database::Connection& db) {
  auto insert = db.prepare(
      "INSERT INTO memberships(user_id, campaign_id, role, capabilities) VALUES (?, ?, ?, ?)");
  for (const MembershipSeed& membership : memberships()) {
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
