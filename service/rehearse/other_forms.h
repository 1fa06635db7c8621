// Forms another client sends to the rehearsed campaign during the day: a
// console under test, say. They join the day's ledger so that the audit
// checks them as the day's own: stored once with the figures sent, counted
// at their station, summed into every tally.
#pragma once

#include <string>

#include "rehearse/day_plan.h"
#include "rehearse/ledger.h"

namespace tallyvane::rehearse {

// Waits up to `wait_s` seconds for the file at `path` (a JSON array of the
// entries the client sent: client_id, agent_id, station_id, form_data,
// photo_url), then appends its forms to the plan and the ledger as
// acknowledged by that client. Returns what was wrong, or empty.
std::string add_other_forms(const std::string& path, int wait_s, DayPlan& plan, Ledger& ledger);

}  // namespace tallyvane::rehearse
