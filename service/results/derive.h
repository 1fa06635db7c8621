// The derivation behind accept_submission, with the knobs the seed needs:
// a fixed identifier, a past arrival time and a sync status of its own, and
// tallies left for one rebuild at the end.
#pragma once

#include <optional>
#include <string>

#include "results/intake.h"

namespace tallyvane::results {

struct DeriveOptions {
  int64_t now_ms = 0;
  std::string id;  // empty: a fresh random identifier
  std::string sync_status = "synced";
  // False: the station result is written but the tallies above it are left
  // for rebuild_tallies, and no turnout alert is raised.
  bool update_tallies = true;
};

struct Derived {
  std::string id;
  int64_t sequence = 0;
  std::string ocr_result_id;
  std::string ocr_status;
  std::optional<std::string> conflict_id;
};

Derived derive_submission(storage::Database::Connection& db, ChangeHub* changes,
                          const SubmissionInput& input, const DeriveOptions& options);

}  // namespace tallyvane::results
