/*
 * Reads and decides the conflicts between two reports of one station, always against the caller's
 * connection. Every conflict read goes through the shared column list kConflictColumns and
 * conflict_of, so listings, detail and the decision all return the same record shape.
 * filter_clause builds the WHERE text and its bound values together, and list_conflicts reuses
 * them for both the count and the page. resolve_conflict checks the request, flips the conflict
 * with a guarded UPDATE, swaps which submission is active, recounts the station only when the
 * counted figures would change, then writes a conflict audit entry and a decision record and marks
 * the campaign changed.
 */
#include "results/conflicts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/api_error.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "results/anomaly_engine.h"
#include "results/intake.h"
#include "results/tallies.h"
#include "storage/decision_audit.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// "resolved" is never stored as a status; it is only a filter, and filter_clause expands it to
// both resolved statuses.
constexpr std::array<std::string_view, 5> kStatusFilters = {
    "pending", "auto_resolved", "manual_resolved", "dismissed", "resolved"};

// The column order fixes the indexes that conflict_of (0 to 16) and read_conflict (17, race_id)
// read. FROM and JOIN are part of the text, so callers append only WHERE, ORDER and LIMIT clauses.
constexpr const char* kConflictColumns = R"sql(
  cf.id, cf.campaign_id, cf.station_id, s.name, s.code, cf.original_id, cf.duplicate_id,
  cf.original_agent_id, cf.duplicate_agent_id, cf.is_same_agent, cf.conflict_type, cf.status,
  cf.metadata, cf.created_ms, cf.resolution, cf.resolved_ms, cf.resolved_by, cf.race_id
  FROM conflicts cf JOIN stations s ON s.id = cf.station_id)sql";

// Builds the record from a row selected with kConflictColumns. Unknown agents become empty
// strings, while an unknown is_same_agent stays null. The resolution fields are added only when
// set, so a pending conflict has no resolution, resolved_at or resolved_by keys.
json conflict_of(const storage::Statement& row) {
  json metadata = json::parse(row.text_at(12), nullptr, false);
  // With exceptions off, bad text parses to a discarded value. It and any non-object become {}, so
  // one malformed row cannot break a whole listing.
  if (metadata.is_discarded() || !metadata.is_object()) metadata = json::object();
  json record = {{"id", row.text_at(0)},
                 {"campaign_id", row.text_at(1)},
                 {"station_id", row.int_at(2)},
                 {"station_name", row.text_at(3)},
                 {"station_code", row.text_at(4)},
                 {"original_id", row.text_at(5)},
                 {"duplicate_id", row.text_at(6)},
                 {"original_agent_id", row.optional_text_at(7).value_or("")},
                 {"duplicate_agent_id", row.optional_text_at(8).value_or("")},
                 {"is_same_agent", row.is_null(9) ? json(nullptr) : json(row.int_at(9) != 0)},
                 {"conflict_type", row.text_at(10)},
                 {"status", row.text_at(11)},
                 {"metadata", std::move(metadata)},
                 {"created_at", iso_utc(row.int_at(13))}};
  if (auto resolution = row.optional_text_at(14)) record["resolution"] = *resolution;
  if (!row.is_null(15)) record["resolved_at"] = iso_utc(row.int_at(15));
  if (auto by = row.optional_text_at(16)) record["resolved_by"] = *by;
  return record;
}

// The WHERE clause and its values for a filter (the campaign is ?1).
std::string filter_clause(const ConflictFilter& filter, std::vector<Value>& params) {
  // The campaign placeholder comes first because params already holds campaign_id. Each later
  // placeholder is appended together with its value, which keeps the two in the same order.
  std::string where = " WHERE cf.campaign_id = ?";
  // "resolved" is matched inline and binds no value. Any other non-empty status is bound exactly
  // as given.
  if (filter.status == "resolved") {
    where += " AND cf.status IN ('auto_resolved', 'manual_resolved')";
  } else if (!filter.status.empty()) {
    where += " AND cf.status = ?";
    params.emplace_back(filter.status);
  }
  if (!filter.type.empty()) {
    where += " AND cf.conflict_type = ?";
    params.emplace_back(filter.type);
  }
  // A conflict whose is_same_agent is NULL never satisfies "= ?" for either 0 or 1, so it drops
  // out of both the true and the false filter.
  if (filter.same_agent) {
    where += " AND cf.is_same_agent = ?";
    params.emplace_back(int64_t{*filter.same_agent ? 1 : 0});
  }
  return where;
}

// Matching on the campaign as well makes another campaign's conflict read as absent. The record
// keeps race_id, so any caller that answers with it must erase that key first.
std::optional<json> read_conflict(storage::Database::Connection& db, const std::string& campaign_id,
                                  const std::string& conflict_id) {
  auto row = db.prepare(std::string("SELECT ") + kConflictColumns +
                        " WHERE cf.id = ? AND cf.campaign_id = ?");
  row.bind_all({conflict_id, campaign_id});
  if (!row.step()) return std::nullopt;
  json record = conflict_of(row);
  record["race_id"] = row.text_at(17);  // internal; removed before answering
  return record;
}

// The figures a submission counts with: its confirmed figures once a
// reviewer confirmed its form, else the votes as sent.
json counting_figures(storage::Database::Connection& db, const std::string& submission_id) {
  // The LEFT JOIN keeps a submission that has no OCR result; it then reads NULL status and counts
  // its sent figures. Example: confirmed final_data
  // {candidate_votes:[{candidate_name:"A",votes:10}], rejected_ballots:0}, where the sent data has
  // no rejected_ballots, yields {"A":10}.
  auto row = db.prepare(
      "SELECT sub.form_data, o.status, o.final_data FROM submissions sub "
      "LEFT JOIN ocr_results o ON o.submission_id = sub.id WHERE sub.id = ?");
  row.bind_all({submission_id});
  if (!row.step()) throw ApiError(404, "Submission not found.", "not_found");
  // The sent form_data is parsed with exceptions on, so malformed stored data throws here.
  const json sent = json::parse(row.text_at(0));
  // Only a "confirmed" OCR status with final data replaces the sent figures; every other status
  // counts the votes as sent.
  if (row.optional_text_at(1).value_or("") != "confirmed" || row.is_null(2)) return sent;
  const json form = json::parse(row.text_at(2), nullptr, false);
  if (!form.is_object() || !form.contains("candidate_votes")) return sent;
  json votes = json::object();
  // Entries lacking a name or a vote count are skipped. The name must be a JSON string, or
  // get<std::string> throws.
  for (const json& entry : form["candidate_votes"]) {
    if (entry.contains("candidate_name") && entry.contains("votes")) {
      votes[entry["candidate_name"].get<std::string>()] = entry["votes"];
    }
  }
  for (const char* key :
       {"rejected_ballots", "disputed_ballots", "rejection_objected_to", "spoilt_ballots"}) {
    auto it = form.find(key);
    if (it == form.end() || !it->is_number_integer()) continue;
    // A zero ballot count is copied only when the sent figures had that key, so confirming a form
    // does not add zero rows the agent never sent. Non-zero counts are always copied.
    if (it->get<int64_t>() != 0 || sent.contains(key)) votes[key] = *it;
  }
  return votes;
}

// The station's counted result: the submission that counts and its votes.
struct Counted {
  std::string submission_id;
  json votes;
};

// Nothing when no submission counts yet for this station and race.
std::optional<Counted> counted_result(storage::Database::Connection& db,
                                      const std::string& campaign_id, const std::string& race_id,
                                      int64_t station_id) {
  auto row = db.prepare(
      "SELECT submission_id, candidate_votes FROM station_results "
      "WHERE campaign_id = ? AND race_id = ? AND station_id = ?");
  row.bind_all({campaign_id, race_id, station_id});
  if (!row.step()) return std::nullopt;
  return Counted{row.text_at(0), json::parse(row.text_at(1))};
}

// Null when nothing counts, which gives the decision record an explicit before and after even for
// an uncounted station.
json counted_json(const std::optional<Counted>& counted) {
  if (!counted) return nullptr;
  return {{"submission_id", counted->submission_id}, {"votes", counted->votes}};
}

}  // namespace

// An empty status means no filter. Otherwise only an exact match of one of the five filters
// passes.
bool known_conflict_status(const std::string& status) {
  return status.empty() ||
         std::find(kStatusFilters.begin(), kStatusFilters.end(), status) != kStatusFilters.end();
}

// The count runs before limit and offset are appended, because the count query has no placeholders
// for them. total therefore covers every page. Ordering by created_ms and then id keeps ties in a
// stable order across pages.
ConflictPage list_conflicts(storage::Database::Connection& db, const std::string& campaign_id,
                            const ConflictFilter& filter) {
  std::vector<Value> params{campaign_id};
  const std::string where = filter_clause(filter, params);
  ConflictPage page;
  auto count = db.prepare("SELECT count(*) FROM conflicts cf" + where);
  count.bind_all(params);
  // count(*) always yields one row, so its result is read without checking step.
  count.step();
  page.total = count.int_at(0);
  params.emplace_back(filter.limit);
  params.emplace_back(filter.offset);
  auto rows = db.prepare(std::string("SELECT ") + kConflictColumns + where +
                         " ORDER BY cf.created_ms DESC, cf.id DESC LIMIT ? OFFSET ?");
  rows.bind_all(params);
  while (rows.step()) page.conflicts.push_back(conflict_of(rows));
  return page;
}

// Each sum of a comparison counts the rows where it holds. coalesce turns the NULL sums of a
// campaign with no conflicts into 0. Rows with NULL is_same_agent fall into neither same_agent nor
// different_agent, so those two can add up to less than total.
json conflict_stats(storage::Database::Connection& db, const std::string& campaign_id) {
  auto row = db.prepare(
      "SELECT count(*), coalesce(sum(status = 'pending'), 0), "
      "coalesce(sum(status = 'auto_resolved'), 0), coalesce(sum(status = 'manual_resolved'), 0), "
      "coalesce(sum(status = 'dismissed'), 0), coalesce(sum(is_same_agent = 1), 0), "
      "coalesce(sum(is_same_agent = 0), 0) FROM conflicts WHERE campaign_id = ?");
  row.bind_all({campaign_id});
  row.step();
  return {{"total", row.int_at(0)},          {"pending", row.int_at(1)},
          {"auto_resolved", row.int_at(2)},  {"manual_resolved", row.int_at(3)},
          {"dismissed", row.int_at(4)},      {"same_agent", row.int_at(5)},
          {"different_agent", row.int_at(6)}};
}

// Audit entries come in time order, with id breaking ties. Unparsable details become {}, and
// actor_id appears only when set. original and duplicate are null when their submission row no
// longer exists.
std::optional<json> conflict_detail(storage::Database::Connection& db,
                                    const std::string& campaign_id,
                                    const std::string& conflict_id) {
  std::optional<json> conflict = read_conflict(db, campaign_id, conflict_id);
  if (!conflict) return std::nullopt;
  conflict->erase("race_id");
  json audit = json::array();
  auto rows = db.prepare(
      "SELECT id, action, details, actor_id, created_ms FROM conflict_audit "
      "WHERE conflict_id = ? ORDER BY created_ms, id");
  rows.bind_all({conflict_id});
  while (rows.step()) {
    json details = json::parse(rows.text_at(2), nullptr, false);
    if (details.is_discarded() || !details.is_object()) details = json::object();
    json entry = {{"id", rows.text_at(0)},
                  {"action", rows.text_at(1)},
                  {"details", std::move(details)},
                  {"created_at", iso_utc(rows.int_at(4))}};
    if (auto actor = rows.optional_text_at(3)) entry["actor_id"] = *actor;
    audit.push_back(std::move(entry));
  }
  return json{{"conflict", *conflict},
              {"station_name", (*conflict)["station_name"]},
              {"station_code", (*conflict)["station_code"]},
              {"original", submission_record(db, (*conflict)["original_id"]).value_or(nullptr)},
              {"duplicate", submission_record(db, (*conflict)["duplicate_id"]).value_or(nullptr)},
              {"audit_log", std::move(audit)}};
}

// Checks run in a fixed order: the action, then the note, then that the conflict exists, then that
// it is pending. Each failure throws before anything is written.
json resolve_conflict(storage::Database::Connection& db, ChangeHub& changes,
                      const std::string& campaign_id, const std::string& conflict_id,
                      const std::string& action, const std::string& note,
                      const std::string& actor_id, int64_t now_ms) {
  if (action != "accept_original" && action != "accept_duplicate" && action != "dismiss") {
    throw ApiError(400, "\"action\" takes accept_original, accept_duplicate or dismiss.",
                   "invalid_request");
  }
  const std::string why = trimmed(note);
  if (why.empty()) throw ApiError(400, "Resolution notes are required.", "invalid_request");
  if (utf8_length(why) > kMaxConflictNote) {
    throw ApiError(
        400,
        "Resolution notes must be at most " + std::to_string(kMaxConflictNote) + " characters.",
        "invalid_request");
  }
  std::optional<json> conflict = read_conflict(db, campaign_id, conflict_id);
  if (!conflict) throw ApiError(404, "Conflict not found.", "not_found");
  // This early check gives a quick 409. The guarded UPDATE below is what actually decides when two
  // decisions race.
  if ((*conflict)["status"] != "pending") {
    throw ApiError(409, "This conflict has already been resolved.", "already_resolved");
  }
  const std::string race_id = (*conflict)["race_id"];
  const int64_t station_id = (*conflict)["station_id"];
  const std::string original = (*conflict)["original_id"], duplicate = (*conflict)["duplicate_id"];
  const std::string status = action == "dismiss" ? "dismissed" : "manual_resolved";

  // Decide once: the check and the change are one statement.
  db.prepare(
        "UPDATE conflicts SET status = ?, resolution = ?, resolved_by = ?, resolved_ms = ? "
        "WHERE id = ? AND status = 'pending'")
      .run({status, why, actor_id, now_ms, conflict_id});
  // changes() reports the rows changed by the last statement on this connection. A 0 means the
  // WHERE status = 'pending' no longer matched because another decision landed first.
  auto changed = db.prepare("SELECT changes()");
  changed.step();
  if (changed.int_at(0) != 1) {
    throw ApiError(409, "This conflict has already been resolved.", "already_resolved");
  }

  // Taken after the status change but before any recount, so the decision record shows what
  // counted before this decision.
  const std::optional<Counted> before = counted_result(db, campaign_id, race_id, station_id);
  std::string message;
  if (action == "dismiss") {
    message = "Conflict dismissed: both submissions are kept and the count is unchanged.";
  } else {
    const bool keep_first = action == "accept_original";
    const std::string& chosen = keep_first ? original : duplicate;
    const std::string& set_aside = keep_first ? duplicate : original;
    // Only the two submissions of this conflict are touched. The set-aside report is deactivated
    // first, then the chosen one is activated.
    db.prepare("UPDATE submissions SET is_active = 0 WHERE id = ?").run({set_aside});
    db.prepare("UPDATE submissions SET is_active = 1 WHERE id = ?").run({chosen});
    const json figures = counting_figures(db, chosen);
    // Recounts only when nothing counts yet, a different submission counts, or the figures differ.
    // Example: accept_original while the original already counts with the same figures writes no
    // tally change and raises no new check.
    if (!before || before->submission_id != chosen || before->votes != figures) {
      count_station(db, campaign_id, race_id, station_id, chosen, figures, now_ms);
      check_station(db, campaign_id, race_id, station_id, chosen, now_ms);
    }
    message = keep_first ? "Conflict resolved: the first submission counts."
                         : "Conflict resolved: the second submission counts from now on.";
  }
  const std::optional<Counted> after = counted_result(db, campaign_id, race_id, station_id);

  // The new audit id continues the existing numbering. A pending conflict from derive holds only
  // "-a1", so its first decision gets "-a2".
  auto entries = db.prepare("SELECT count(*) FROM conflict_audit WHERE conflict_id = ?");
  entries.bind_all({conflict_id});
  entries.step();
  db.prepare(
        "INSERT INTO conflict_audit(id, conflict_id, action, details, actor_id, created_ms) "
        "VALUES (?, ?, 'resolved', ?, ?, ?)")
      .run({conflict_id + "-a" + std::to_string(entries.int_at(0) + 1), conflict_id,
            json{{"strategy", action}, {"resolution", why}}.dump(), actor_id, now_ms});
  storage::record_decision(
      db, {.campaign_id = campaign_id,
           .entity_type = "conflict",
           .entity_id = conflict_id,
           .action = action,
           .actor_id = actor_id,
           .before = {{"status", "pending"}, {"counted", counted_json(before)}},
           .after = {{"status", status}, {"resolution", why}, {"counted", counted_json(after)}},
           .created_ms = now_ms});
  changes.mark_changed(campaign_id);
  // Re-read so the answer carries the new status and resolution fields. The row was just updated
  // in this transaction, so the dereference holds.
  json updated = *read_conflict(db, campaign_id, conflict_id);
  updated.erase("race_id");
  return {{"message", message}, {"conflict", std::move(updated)}};
}

}  // namespace tallyvane::results
