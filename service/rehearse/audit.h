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

// What the service may count at each station the day reported, as the
// figures it may hold (null: nothing counted). Its first report (by the
// service's sequence), or the reviewer's decision on it. When that report was
// rejected, or held out of the count for more votes than the register (given
// by `registered`, station id to voters), the station counts nothing, the
// held report once confirmed, or whichever later report arrived while
// nothing was counted: the day does not know which came first.
std::map<int64_t, std::vector<nlohmann::json>> expected_counts(
    const Ledger& ledger, const std::map<int64_t, int64_t>& registered = {});

// Figures without zero entries, for comparing counted results.
nlohmann::json without_zeros(const nlohmann::json& figures);

AuditResult audit_day(Api& api, Ledger& ledger, const AuditInput& input);

}  // namespace tallyvane::rehearse
