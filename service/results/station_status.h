// A polling station's result status, derived from what happened to its
// result in one race, in this order of precedence:
//
//  1. A supervisor's action on the station (`needs_reupload`, `unresolved`,
//     `escalated`) holds while nothing newer happened to the station's
//     result: no active submission arrived, no reviewer decided on one and
//     no conflict of the station was decided after the action.
//  2. An open conflict (two reports that disagree, still `pending`):
//     `supervisor_required`.
//  3. The form of the submission that counts (else of the latest active
//     submission): confirmed by a reviewer `verified`; rejected by a
//     reviewer `supervisor_required`; read but not yet decided (pending,
//     processing, completed, manual review) `awaiting_review`.
//  4. Nothing submitted: `assigned` when an agent holds the station,
//     `not_started` when none does.
//
// So a supervisor's action wins until the station's result moves on: a
// fresh form after "request re-upload" brings the station back into review.
// Rules 2 and 3, and the time the result last moved, are kept per campaign,
// race and station in `station_result_states` by triggers on the tables
// they come from (storage/station_status_schema.cc), whoever writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/database.h"

namespace tallyvane::results {

// A SQL expression giving the status of the station aliased `s`, for the
// campaign named by `campaign` and the race named by `race`; `agent` is the
// station's agent (NULL when it has none), which only tells `assigned` from
// `not_started`. All three are fixed SQL terms chosen by the caller, a
// parameter ("?1") or a column ("r.id"), never outside input. It costs two
// index lookups per station, so a register of thousands of stations is
// derived in the same statement that lists it.
std::string station_status_sql(std::string_view campaign, std::string_view race,
                               std::string_view agent);

// Whether the station needs a supervisor in any race of the campaign, so a
// supervisor action may be taken on it.
bool needs_supervisor(storage::Database::Connection& db, const std::string& campaign_id,
                      int64_t station_id);

// Records a supervisor's action on the station, taken at `now_ms`: the
// station shows `status` until its result moves on. Replaces an earlier
// action.
void record_supervisor_action(storage::Database::Connection& db, const std::string& campaign_id,
                              int64_t station_id, const std::string& status,
                              const std::string& note, const std::string& user_id, int64_t now_ms);

}  // namespace tallyvane::results
