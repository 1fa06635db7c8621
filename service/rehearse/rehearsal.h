// Plays a counting day against a running local service through its HTTP
// endpoints, audits what the service holds against what was sent, and prints
// the report of the day.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "rehearse/day_plan.h"

namespace tallyvane::rehearse {

struct RehearsalOptions {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string campaign_id;
  PlanOptions plan;
  int workers = 4;
  bool progress = true;  // the progress line on `progress_out`
  // The service was started with answers dropped after the commit (the
  // fault switch); only then are lost answers expected.
  std::string faults_note;
  // A file another client writes once its forms of the day are acknowledged:
  // a JSON array of the entries it sent ({client_id, agent_id, station_id,
  // form_data, photo_url}). The audit waits for it after the day and checks
  // those forms as the day's own. Empty: no other client.
  std::string other_forms_path;
  int other_forms_wait_s = 300;
};

// Exit status: 0 when the audit found no difference, 1 when it did (or the
// day could not be played).
int run_rehearsal(const RehearsalOptions& options, std::ostream& out, std::ostream& progress_out);

}  // namespace tallyvane::rehearse
