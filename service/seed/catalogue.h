// Fixed identifiers of the seeded election, for the README, the console's
// tests and the service's own tests.
#pragma once

#include <array>
#include <string_view>

namespace tallyvane::seed {

// Campaigns, in the order the campaign list shows them.
inline constexpr std::string_view kPresident = "cmp-president-2027";
inline constexpr std::string_view kGovernorNairobi = "cmp-governor-nairobi-2027";
inline constexpr std::string_view kMpKibraByElection = "cmp-mp-kibra-by-election";
inline constexpr std::string_view kMcaKondele = "cmp-mca-kondele";
inline constexpr std::string_view kSlateSenatorKiambu = "cmp-slate-senator-kiambu";
inline constexpr std::string_view kSlateWomanRepKiambu = "cmp-slate-woman-rep-kiambu";
inline constexpr std::string_view kSlateMpThikaTown = "cmp-slate-mp-thika-town";
inline constexpr std::string_view kGovernorMombasa2022 = "cmp-governor-mombasa-2022";
inline constexpr std::string_view kMpNyali2017 = "cmp-mp-nyali-2017";
inline constexpr std::string_view kSenatorNakuruMfa = "cmp-senator-nakuru-2fa";
// Three county races on one ballot day, counted yesterday.
inline constexpr std::string_view kCountyTicketKisumu = "cmp-county-ticket-kisumu-2027";

inline constexpr std::string_view kSlateParty = "pty-civic-path-alliance";

// Every capability a membership can carry.
inline constexpr std::array<std::string_view, 12> kAllCapabilities = {
    "campaign.read",     "dashboard.view",   "results.review",    "results.submit",
    "field.read",        "anomalies.triage", "conflicts.resolve", "export",
    "campaign.settings", "agents.manage",    "members.manage",    "billing.manage"};

}  // namespace tallyvane::seed
