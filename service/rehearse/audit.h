// The audit at the end of a rehearsed day: what the service holds, read back
// through its endpoints, against everything the rehearsal sent.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rehearse/client.h"
#include "rehearse/day_plan.h"
#include "rehearse/ledger.h"

namespace tallyvane::rehearse {

struct AuditInput {
  std::string campaign_id;
  std::map<int64_t, StationInfo> register_;  // by station id
  std::string race_id;
  int64_t results_before = 0;  // form readings the campaign held before the day
  int64_t pending_conflicts_before = 0;
  int64_t unsynced_before = 0;
  int64_t readings_open_before = 0;   // form readings "pending" or "processing" before the day  //
                                      // submissions not in "synced" state before the day
  std::set<int64_t> reported_before;  // stations with a counted result before the day
  int workers = 4;
};

struct AuditResult {
  std::vector<std::string> differences;  // empty: the audit passed
  int64_t forms_checked = 0, stations_checked = 0, tallies_checked = 0, alerts_checked = 0,
          uploads_checked = 0, incidents_checked = 0, pending_conflicts = 0;
};

// The station figures the service should count for each reporting station:
// its first report (by the service's sequence), or the reviewer's decision on
// it; none when the reviewer rejected it.
std::map<int64_t, nlohmann::json> expected_counts(const Ledger& ledger);

// Figures without zero entries, for comparing counted results.
nlohmann::json without_zeros(const nlohmann::json& figures);

AuditResult audit_day(Api& api, Ledger& ledger, const AuditInput& input);

}  // namespace tallyvane::rehearse
