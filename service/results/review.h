// A reviewer's decisions on a form reading: confirm the figures (corrected
// or as read) or reject the form, and the serial number read off the paper
// form, which finds one official form used for two stations.
//
// Every function runs inside the caller's open transaction, records the
// decision in the decision audit and marks the campaign changed. Refusals are
// thrown as ApiError: 404 for an unknown record, 400 for corrections that are
// not form figures of the race, 409 "already_reviewed" for a form a reviewer
// has already decided (confirmed, or rejected by a reviewer).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "results/change_hub.h"
#include "storage/database.h"

namespace tallyvane::results {

// Largest figure a correction may carry (as for submitted votes).
inline constexpr int64_t kMaxFormFigure = 100000;
// Longest reason a rejection keeps, in characters.
inline constexpr size_t kMaxRejectReason = 500;
// Longest form serial, in characters.
inline constexpr size_t kMaxFormSerial = 64;

// Whether a form with this status has been decided by a reviewer: confirmed,
// or failed with a reviewer named (a form the machine could not read is
// failed without one and may still be decided).
bool already_reviewed(const std::string& status, bool has_reviewer);

// Confirms the form reading `ocr_id`. `corrections` is null (the figures as
// read) or an object of form figures: any of `station_name`, `station_code`,
// `county`, `constituency`, `ward`, `presiding_officer` (text),
// `candidate_votes` (rows of `candidate_name` or `candidate_id`, `party`,
// `votes`; the whole new list), the ballot counts `registered_voters`,
// `total_votes_cast`, `valid_votes`, `rejected_ballots` (or `rejected`),
// `disputed_ballots`, `rejection_objected_to`, `spoilt_ballots`, and, as a
// submission's form data does, a candidate's name or identifier mapped to
// its votes. Candidates must be on the race's ballot or already on the form
// as read. Members left out keep the figures as read.
//
// The confirmed figures become `final_data` and fix the evidence hash. When
// the station's counted result comes from this form, it becomes the
// confirmed figures and the tallies move by the difference.
void confirm_form(storage::Database::Connection& db, ChangeHub& changes, const std::string& ocr_id,
                  const std::string& reviewer_id, const nlohmann::json& corrections,
                  int64_t now_ms);

// Rejects the form reading `ocr_id` for `reason` (trimmed, 1 to
// kMaxRejectReason characters; 400 otherwise). When the station's counted
// result comes from this form, the station no longer counts: its result
// leaves the tallies until a new form counts or a conflict is decided.
void reject_form(storage::Database::Connection& db, ChangeHub& changes, const std::string& ocr_id,
                 const std::string& reviewer_id, const std::string& reason, int64_t now_ms);

struct SerialCheck {
  bool duplicate = false;
  std::optional<int64_t> conflicting_station_id;
};

// Records `serial` (trimmed, 1 to kMaxFormSerial characters without control
// characters; 400 otherwise) as the form serial of the campaign's submission
// (404 for a submission of another campaign), replacing an earlier one. The
// same serial, trimmed and in any letter case, recorded for a submission of
// another station of the campaign is a duplicate: the earliest such station
// is answered and a "duplicate_form_serial" alert naming both stations is
// raised (once per serial and pair of stations).
SerialCheck record_form_serial(storage::Database::Connection& db, ChangeHub& changes,
                               const std::string& campaign_id, const std::string& submission_id,
                               const std::string& serial, const std::string& recorded_by,
                               int64_t now_ms);

}  // namespace tallyvane::results
