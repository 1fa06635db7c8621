/*
 * Turns the ledger of a played day and the audit's result into the printed report. format_report
 * counts outcomes by walking the ledger's forms together with the plan's forms at the same index,
 * so both lists must be in the same order and the plan's list at least as long. ack_to_stream_ms
 * matches each acknowledged form's sequence against the recorded stream snapshots, and percentile
 * summarises those latencies and the plain snapshot request times. The verdict line depends on
 * both the audit's differences and the ledger's own errors.
 */
#include "rehearse/report.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace tallyvane::rehearse {

// The vector is taken by value, so sorting leaves the caller's data alone. With 4 values, p 50
// gives rank ceil(2.0) = 2 and returns the second smallest, p 95 gives ceil(3.8) = 4 and returns
// the largest, and p 0 gives rank 0, which maps to index 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank =
      std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size()));
  // Rank 0 can only come from p 0 and would underflow the unsigned subtraction, so it is mapped to
  // the first value directly.
  const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

std::vector<double> ack_to_stream_ms(const Ledger& ledger) {
  // Snapshot totals only grow while a day is played; keep the running
  // maximum so that a search by total finds the first snapshot holding it.
  std::vector<std::pair<int64_t, int64_t>> events = ledger.stream_events;
  int64_t highest = 0;
  // After this, totals never decrease along the vector, which lower_bound needs. For example,
  // totals 3, 5, 4, 8 become 3, 5, 5, 8.
  for (auto& [at, total] : events) total = highest = std::max(highest, total);
  std::vector<double> latencies;
  for (const FormOutcome& form : ledger.forms) {
    // Another client's acknowledgement time is its own, not known here.
    if (!form.acked || form.sequence <= 0 || form.other_client) continue;
    // This finds the first snapshot whose running total is at least the form's sequence. With the
    // totals 3, 5, 5, 8, a form with sequence 4 or 5 finds the second snapshot.
    auto first =
        std::lower_bound(events.begin(), events.end(), form.sequence,
                         [](const auto& event, int64_t seq) { return event.second < seq; });
    // No snapshot ever reached this sequence, so the form gives no latency and is not counted.
    if (first == events.end()) continue;
    // A snapshot stamped before the acknowledgement counts as 0 ms, never as a negative time.
    latencies.push_back(static_cast<double>(std::max<int64_t>(0, first->first - form.ack_ms)));
  }
  return latencies;
}

std::string format_report(const Ledger& ledger, const AuditResult& audit,
                          const RehearsalOptions& options, double day_seconds,
                          double audit_seconds) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1);
  int64_t acked = 0, refused = 0, resent = 0, bad_resends = 0, offline = 0, other = 0;
  std::map<Trouble, int64_t> troubles;
  // The index i reads the outcome from the ledger and the planned offline flag and trouble from
  // the plan for the same form.
  for (size_t i = 0; i < ledger.forms.size(); ++i) {
    const FormOutcome& form = ledger.forms[i];
    acked += form.acked ? 1 : 0;
    other += form.other_client ? 1 : 0;
    refused += form.refused.empty() ? 0 : 1;
    resent += form.resent ? 1 : 0;
    bad_resends += form.resend_problem.empty() ? 0 : 1;
    offline += ledger.plan.forms[i].offline ? 1 : 0;
    ++troubles[ledger.plan.forms[i].trouble];
  }
  // Stations are counted from the plan, including stations whose forms were refused or never
  // acknowledged.
  std::set<int64_t> stations;
  for (const PlannedForm& form : ledger.plan.forms) stations.insert(form.station_id);

  out << "\nReport of the day (" << options.campaign_id << ", seed " << options.plan.seed
      << ", speed " << options.plan.speed << ")\n";
  out << "  played in " << day_seconds << " s (planned "
      << static_cast<double>(ledger.plan.day_ms) / 1000.0 << " s), audited in " << audit_seconds
      << " s\n";
  out << "Volumes\n";
  out << "  stations reporting    " << stations.size() << "\n";
  out << "  forms acknowledged    " << acked << " of " << ledger.forms.size() << " (" << refused
      << " refused)\n";
  if (other > 0) out << "  from another client   " << other << " (audited with the day's own)\n";
  out << "  direct submissions    " << ledger.direct_sent.load() << "\n";
  out << "  sync batches          " << ledger.batches_sent.load() << " carrying "
      << ledger.batch_entries.load() << " entries, " << ledger.sync_sessions.size()
      << " sync sessions\n";
  out << "  photos                " << ledger.photos_presigned.load() << " presigned, "
      << ledger.photos_resumable.load() << " resumable (" << ledger.chunks_sent.load()
      << " chunks), " << static_cast<double>(ledger.photo_bytes.load()) / 1048576.0 << " MiB\n";
  out << "  incidents             " << ledger.incidents_sent.load() << " of "
      << ledger.incidents_by_type.size() << " types\n";
  out << "  reviewer decisions    " << ledger.decisions_confirmed.load() << " confirmed, "
      << ledger.decisions_rejected.load() << " rejected\n";
  out << "Faults injected and survived\n";
  out << "  answers lost after the commit, recovered by a retry   " << ledger.answers_lost.load()
      << "\n";
  out << "  server errors retried                                 " << ledger.server_errors.load()
      << " (" << ledger.retries.load() << " retries in all)\n";
  out << "  offline bursts                                        " << ledger.offline_bursts.load()
      << " (" << offline << " forms held on devices)\n";
  out << "  repeats of acknowledged forms (same client id)        " << resent << " (" << bad_resends
      << " answered wrongly)\n";
  // The map's operator[] inserts a zero for any trouble kind the plan never used, so every line
  // prints a number.
  out << "  duplicates from the same agent                        "
      << troubles[Trouble::same_agent_copy] << "\n";
  out << "  conflicting reports from a second agent               "
      << troubles[Trouble::second_agent] << "\n";
  out << "  turnout above the register                            "
      << troubles[Trouble::above_register] << "\n";
  out << "  identical figures across a centre's streams           "
      << troubles[Trouble::identical_centre] << "\n";
  out << "  stations of the county whose first digits stray       "
      << troubles[Trouble::stray_digits] << " (county " << ledger.plan.stray_county << ")\n";
  out << "  forms the reader could not vouch for, reviewed        "
      << ledger.decisions_confirmed + ledger.decisions_rejected << "\n";
  if (!options.faults_note.empty()) out << "  fault switch: " << options.faults_note << "\n";

  const std::vector<double> latency = ack_to_stream_ms(ledger);
  out << "From the field to the screen\n";
  out << "  acknowledgement to stream snapshot  p50 " << percentile(latency, 50) << " ms, p95 "
      << percentile(latency, 95) << " ms, max " << percentile(latency, 100) << " ms ("
      << latency.size() << " forms, " << ledger.stream_events.size() << " snapshots)\n";
  out << "  plain snapshot request               p50 " << percentile(ledger.snapshot_request_ms, 50)
      << " ms, max " << percentile(ledger.snapshot_request_ms, 100) << " ms ("
      << ledger.snapshot_request_ms.size() << " requests)\n";

  out << "Audit\n";
  out << "  " << audit.forms_checked << " forms, " << audit.stations_checked << " stations, "
      << audit.tallies_checked << " tallies, " << audit.alerts_checked << " alerts, "
      << audit.uploads_checked << " uploads, " << audit.incidents_checked << " incidents checked; "
      << audit.pending_conflicts << " conflicts open for a person\n";
  for (const std::string& error : ledger.errors) out << "  FAILED  " << error << "\n";
  // At most 40 differences are printed. With 45 differences, the 41st ends the loop with "... and
  // 5 more".
  size_t shown = 0;
  for (const std::string& difference : audit.differences) {
    if (++shown > 40) {
      out << "  ... and " << audit.differences.size() - 40 << " more\n";
      break;
    }
    out << "  DIFFERENCE  " << difference << "\n";
  }
  // Passing needs both an empty difference list and no errors recorded while the day was played.
  out << (audit.differences.empty() && ledger.errors.empty()
              ? "  PASSED: the service holds what was sent\n"
              : "  the audit FAILED\n");
  return out.str();
}

}  // namespace tallyvane::rehearse
