// What the service derives from an accepted result submission: the stored
// submission, the figures the form reader takes from it (OCR result), a
// conflict when the station already has an active submission, the station's
// counted result and the tallies above it, turnout alerts, and a change
// signal for every open dashboard stream of the campaign.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "results/change_hub.h"
#include "storage/database.h"

namespace tallyvane::results {

// A submission the caller has authorised and checked for shape. The form
// data maps candidate names (or identifiers) to votes; "rejected",
// "rejected_ballots", "disputed_ballots", "rejection_objected_to" and
// "spoilt_ballots" are ballot counts, not candidates.
struct SubmissionInput {
  std::string campaign_id;
  std::string race_id;    // empty: the campaign's first race
  std::string client_id;  // empty only for records without one
  std::string agent_id;   // empty when not known
  int64_t station_id = 0;
  nlohmann::json form_data = nlohmann::json::object();
  std::optional<std::string> photo_url;
  std::optional<double> gps_lat, gps_lng;
  std::optional<std::string> queued_at;
  std::optional<std::string> sync_session_id;
};

// Refusals that retrying cannot mend: an unknown race, a station outside
// the campaign's area, votes that are not whole numbers from 0 up. The
// message is readable and safe to show.
class InvalidSubmission : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct AcceptedSubmission {
  std::string id;
  int64_t sequence = 0;
  std::string ocr_result_id;
  std::optional<std::string> conflict_id;
  nlohmann::json record;  // the submission record as the API returns it
};

// Stores one accepted submission and everything derived from it, inside the
// caller's open transaction (nothing is committed here), and marks the
// campaign changed so that every open stream gets a new snapshot after the
// commit. Throws InvalidSubmission for the refusals above; a client_id
// already stored for the campaign violates a unique index (the caller
// answers repeats before calling this).
AcceptedSubmission accept_submission(storage::Database::Connection& db, ChangeHub& changes,
                                     const SubmissionInput& input, int64_t now_ms);

// The stored submission with `id` as the API returns it, or nullopt.
std::optional<nlohmann::json> submission_record(storage::Database::Connection& db,
                                                const std::string& id);

// The submission a campaign stored under `client_id`, or nullopt.
std::optional<nlohmann::json> submission_by_client_id(storage::Database::Connection& db,
                                                      const std::string& campaign_id,
                                                      const std::string& client_id);

// Whether `input` describes the same report as the stored `record` (what a
// client_id first carried): the station, the race (empty: the campaign's
// first), the agent, the counted figures and the photo.
bool same_report(storage::Database::Connection& db, const nlohmann::json& record,
                 const SubmissionInput& input);

}  // namespace tallyvane::results
