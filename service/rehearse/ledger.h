// What the rehearsal sent and what the service answered, form by form, and
// the counts of the day's faults: the record the audit and the report read.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "rehearse/day_plan.h"

namespace tallyvane::rehearse {

struct FormOutcome {
  bool acked = false;
  std::string server_id;
  int64_t sequence = 0;
  int64_t ack_ms = 0;          // wall time of the acknowledgement
  std::string photo_key;       // object key of the uploaded photo
  std::string photo_url;       // the photo_url the form was sent with
  std::string upload_session;  // resumable upload session, when that path was taken
  std::string refused;         // the service's refusal, when it refused the form
  std::string decision;        // "confirmed" or "rejected" by the rehearsal's reviewer
  bool resent = false;         // sent again with the same client id
  // Sent by another client during the day (a console in a test): its
  // acknowledgement is the client's, so the stored id and sequence are
  // learnt by the audit's repeat.
  bool other_client = false;
  std::string resend_problem;  // what was wrong with the repeat's answer
};

struct Ledger {
  explicit Ledger(const DayPlan& day) : plan(day), forms(day.forms.size()) {}

  const DayPlan& plan;
  std::mutex mutex;  // guards `forms`, the maps and sets below
  std::vector<FormOutcome> forms;
  std::map<std::string, size_t> by_server_id;
  std::set<std::string> sync_sessions;
  std::map<std::string, int> incidents_by_type;
  std::vector<std::string> errors;  // failures that were not survived
  // Stream events: wall time and the snapshot's submission total.
  std::vector<std::pair<int64_t, int64_t>> stream_events;
  std::vector<double> snapshot_request_ms;

  std::atomic<int64_t> direct_sent{0}, batches_sent{0}, batch_entries{0}, photos_presigned{0},
      photos_resumable{0}, photo_bytes{0}, chunks_sent{0}, answers_lost{0}, server_errors{0},
      retries{0}, repeats_acknowledged{0}, decisions_confirmed{0}, decisions_rejected{0},
      incidents_sent{0}, offline_bursts{0};

  void fail(const std::string& message) {
    std::lock_guard lock(mutex);
    if (errors.size() < 50) errors.push_back(message);
  }
};

}  // namespace tallyvane::rehearse
