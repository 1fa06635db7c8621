/*
 * Applies a reviewer's decision to a machine reading of a form and carries it through to the
 * count. Both `confirm_form` and `reject_form` load the reading together with its submission and
 * refuse one that is already decided. They then write the decision through a conditional UPDATE
 * that lands at most once, and store an audit entry carrying a SHA-256 evidence hash. Confirming
 * may apply corrections, checked against the race's ballot and the names on the form, and then
 * recounts the station when its counted result came from this submission. Rejecting takes that
 * result out of the count first. `record_form_serial` stores a form's serial and raises an alert
 * when another station has already used the same serial, ignoring letter case.
 */
#include "results/review.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "core/crypto.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "results/alerts.h"
#include "results/anomaly_engine.h"
#include "results/tallies.h"
#include "storage/decision_audit.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// The members `corrected_form` accepts as text; a null value leaves the form's figure as it was.
constexpr std::array<std::string_view, 6> kTextFigures = {
    "station_name", "station_code", "county", "constituency", "ward", "presiding_officer"};
// The ballot counts a correction may set. "rejected" is also accepted and stored as
// "rejected_ballots".
constexpr std::array<std::string_view, 7> kCountFigures = {
    "registered_voters", "total_votes_cast",      "valid_votes",   "rejected_ballots",
    "disputed_ballots",  "rejection_objected_to", "spoilt_ballots"};
// Counted in characters with `utf8_length`, not in bytes.
constexpr size_t kMaxFigureText = 200;

// Folds only A to Z, so names that differ only in the case of non-ASCII letters do not match.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Characters of UTF-8 text (continuation bytes are not counted).
bool has_control_characters(std::string_view text) {
  // Bytes of multi-byte UTF-8 characters are 0x80 or above, so only ASCII control bytes and DEL
  // are refused.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Every refusal while parsing corrections is a 400 with the code "invalid_corrections", carrying a
// message that names the member at fault.
[[noreturn]] void refuse(const std::string& message) {
  throw ApiError(400, message, "invalid_corrections");
}

// A vote or ballot count of the corrections.
int64_t figure(const json& value, const std::string& what) {
  // Whole numbers only: 3.0 and "12" are both refused.
  if (!value.is_number_integer()) refuse(what + " must be a whole number.");
  const std::string too_large = what + " must be at most " + std::to_string(kMaxFormFigure) + ".";
  // Positive numbers are held as unsigned, so the limit is checked before converting to int64_t,
  // which would turn a value above its range into a negative number.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > static_cast<uint64_t>(kMaxFormFigure)) refuse(too_large);
    return value.get<int64_t>();
  }
  const int64_t n = value.get<int64_t>();
  if (n < 0) refuse(what + " cannot be negative.");
  if (n > kMaxFormFigure) refuse(too_large);
  return n;
}

std::string figure_text(const json& value, const std::string& member) {
  if (!value.is_string()) refuse("\"" + member + "\" must be text.");
  // Trimmed before measuring, so "  Ward 4 " is stored as "Ward 4".
  std::string text = trimmed(value.get<std::string>());
  if (utf8_length(text) > kMaxFigureText || has_control_characters(text)) {
    refuse("\"" + member + "\" must be at most " + std::to_string(kMaxFigureText) +
           " characters of plain text.");
  }
  return text;
}

// The names a correction may give votes to: the race's ballot, and the
// names on the form as read (a candidate written on the form in the field).
struct Names {
  struct Entry {
    std::string id, name, party;
  };
  std::vector<Entry> ballot;
  std::vector<std::string> on_form;

  // The name `key` stands for (a ballot candidate's identifier, or a name in
  // any letter case), or empty.
  std::string resolve(const std::string& key) const {
    for (const Entry& entry : ballot) {
      if (entry.id == key) return entry.name;
    }
    const std::string folded = lower_ascii(key);
    for (const Entry& entry : ballot) {
      if (lower_ascii(entry.name) == folded) return entry.name;
    }
    for (const std::string& name : on_form) {
      if (lower_ascii(name) == folded) return name;
    }
    return {};
  }
  std::string party_of(const std::string& name) const {
    // Matches exact names only; a name found only on the form has no party.
    for (const Entry& entry : ballot) {
      if (entry.name == name) return entry.party;
    }
    return {};
  }
};

std::string candidate_of(const Names& names, const std::string& key) {
  const std::string wanted = trimmed(key);
  // A key that is blank after trimming is refused here, before any lookup.
  if (wanted.empty()) refuse("Every candidate row needs a candidate name.");
  std::string name = names.resolve(wanted);
  if (name.empty()) {
    refuse("\"" + wanted + "\" is not a candidate of this race.");
  }
  return name;
}

// Sets `votes` for `name` in the rows, adding a row when it has none.
void set_row(json& rows, const Names& names, const std::string& name, int64_t votes) {
  // Rows are matched by exact name, which holds because names come from `resolve` in their
  // canonical spelling.
  for (json& row : rows) {
    if (row.value("candidate_name", "") == name) {
      row["votes"] = votes;
      return;
    }
  }
  json row = {{"candidate_name", name}, {"votes", votes}};
  if (const std::string party = names.party_of(name); !party.empty()) row["party"] = party;
  rows.push_back(std::move(row));
}

// Builds a replacement list rather than editing the one read, so candidates left out of `list`
// drop off the form.
json corrected_rows(const json& list, const Names& names) {
  if (!list.is_array()) refuse("\"candidate_votes\" must be a list of candidate rows.");
  json rows = json::array();
  std::vector<std::string> seen;
  for (const json& entry : list) {
    if (!entry.is_object()) refuse("Each candidate row must be an object.");
    std::string key;
    std::string party;
    for (const auto& [member, value] : entry.items()) {
      if (member == "candidate_name" || member == "candidate_id") {
        if (!value.is_string()) refuse("\"" + member + "\" must be text.");
        // A name beats an identifier whatever order the members come in: {"candidate_id": "c1",
        // "candidate_name": "Jane"} resolves "Jane".
        if (key.empty() || member == "candidate_name") key = value.get<std::string>();
      } else if (member == "party") {
        if (!value.is_null()) party = figure_text(value, "party");
      } else if (member != "votes") {  // votes are checked once the name is known
        refuse("Candidate rows take \"candidate_name\", \"party\" and \"votes\", not \"" + member +
               "\".");
      }
    }
    const std::string name = candidate_of(names, key);
    if (!entry.contains("votes")) refuse("Votes for " + name + " are missing.");
    const int64_t votes = figure(entry["votes"], "Votes for " + name);
    // Duplicates are checked after resolving, so "jane" and "JANE" in two rows are refused as the
    // same candidate.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      refuse(name + " appears twice.");
    }
    seen.push_back(name);
    json row = {{"candidate_name", name}, {"votes", votes}};
    // The ballot's party overrides the one given; a party from the row is kept only for candidates
    // the ballot lacks.
    if (const std::string ballot_party = names.party_of(name); !ballot_party.empty()) {
      row["party"] = ballot_party;
    } else if (!party.empty()) {
      row["party"] = party;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Empty form figures, for a record without any.
json empty_form() {
  return {{"station_name", ""},     {"station_code", ""},    {"candidate_votes", json::array()},
          {"registered_voters", 0}, {"total_votes_cast", 0}, {"valid_votes", 0},
          {"rejected_ballots", 0},  {"disputed_ballots", 0}};
}

// The form as read with `corrections` applied; 400 for anything that is not
// a form figure of the race.
json corrected_form(const json& read, const json& corrections, const Names& names) {
  if (!corrections.is_object()) refuse("\"corrections\" must be an object of form figures.");
  // A reading that failed to parse arrives as null and starts from empty figures.
  json form = read.is_object() ? read : empty_form();
  if (!form.contains("candidate_votes") || !form["candidate_votes"].is_array()) {
    form["candidate_votes"] = json::array();
  }
  // The whole list first, so that single candidates named beside it adjust it.
  if (auto rows = corrections.find("candidate_votes"); rows != corrections.end()) {
    form["candidate_votes"] = corrected_rows(*rows, names);
  }
  // Object members iterate in sorted key order, so single-name corrections are applied in a fixed
  // order whatever order the request used.
  for (const auto& [member, value] : corrections.items()) {
    if (member == "candidate_votes") continue;
    if (std::find(kTextFigures.begin(), kTextFigures.end(), member) != kTextFigures.end()) {
      if (!value.is_null()) form[member] = figure_text(value, member);
      continue;
    }
    const std::string count = member == "rejected" ? "rejected_ballots" : member;
    if (std::find(kCountFigures.begin(), kCountFigures.end(), count) != kCountFigures.end()) {
      form[count] = figure(value, "\"" + member + "\"");
      continue;
    }
    // Anything else must name a candidate: {"Jane Doe": 310} sets her row to 310 and adds the row
    // if the list has none.
    const std::string name = names.resolve(trimmed(member));
    if (name.empty()) {
      refuse("\"" + member + "\" is neither a form figure nor a candidate of this race.");
    }
    set_row(form["candidate_votes"], names, name, figure(value, "Votes for " + name));
  }
  return form;
}

// The counted figures of a confirmed form: candidate name -> votes and the
// ballot counts, a ballot count of 0 only when the counted result had it.
json counted_figures(const json& form, const json& counted_before) {
  json votes = json::object();
  for (const json& row : form["candidate_votes"]) {
    votes[row["candidate_name"].get<std::string>()] = row["votes"];
  }
  for (const char* key :
       {"rejected_ballots", "disputed_ballots", "rejection_objected_to", "spoilt_ballots"}) {
    auto it = form.find(key);
    // Ballot counts that are missing or are not whole numbers are left out rather than refused.
    if (it == form.end() || !it->is_number_integer()) continue;
    // Zero counts are dropped unless the earlier result had them, so confirming a form with
    // "rejected_ballots": 0 does not differ from a result without that key and cause a needless
    // recount.
    if (it->get<int64_t>() != 0 || counted_before.contains(key)) votes[key] = *it;
  }
  return votes;
}

struct Form {
  std::string id, campaign_id, submission_id, race_id, status;
  bool has_reviewer = false;
  int64_t station_id = 0;
  json read;  // extracted_data
  json sent;  // the submission's form data
};

// Joins the submission for its race and sent figures; stored JSON that fails to parse becomes null
// for the reading and an empty object for the sent data, and does not throw.
Form load_form(storage::Database::Connection& db, const std::string& ocr_id) {
  auto row = db.prepare(
      "SELECT o.id, o.campaign_id, o.submission_id, sub.race_id, o.status, "
      "o.reviewed_by IS NOT NULL, o.station_id, o.extracted_data, sub.form_data "
      "FROM ocr_results o JOIN submissions sub ON sub.id = o.submission_id WHERE o.id = ?");
  row.bind_all({ocr_id});
  if (!row.step()) throw ApiError(404, "OCR result not found.", "not_found");
  Form form{row.text_at(0),
            row.text_at(1),
            row.text_at(2),
            row.text_at(3),
            row.text_at(4),
            row.int_at(5) != 0,
            row.int_at(6),
            json::parse(row.text_at(7), nullptr, false),
            json::parse(row.text_at(8), nullptr, false)};
  if (form.read.is_discarded()) form.read = nullptr;
  if (form.sent.is_discarded()) form.sent = json::object();
  return form;
}

void refuse_if_decided(const Form& form) {
  if (already_reviewed(form.status, form.has_reviewer)) {
    throw ApiError(409,
                   std::string("This form has already been ") +
                       (form.status == "confirmed" ? "confirmed" : "rejected") + " by a reviewer.",
                   "already_reviewed");
  }
}

// The station's counted result when it comes from this form's submission.
std::optional<json> counted_from(storage::Database::Connection& db, const Form& form) {
  auto row = db.prepare(
      "SELECT submission_id, candidate_votes FROM station_results "
      "WHERE campaign_id = ? AND race_id = ? AND station_id = ?");
  row.bind_all({form.campaign_id, form.race_id, form.station_id});
  if (!row.step() || row.text_at(0) != form.submission_id) return std::nullopt;
  return json::parse(row.text_at(1));
}

// A report held out of the tally because it has more votes than the
// station's registered voters: active, and nothing counted for its station.
bool held_above_register(storage::Database::Connection& db, const Form& form) {
  auto row = db.prepare(
      "SELECT st.registered_voters, sub.is_active, "
      "EXISTS (SELECT 1 FROM station_results r WHERE r.campaign_id = sub.campaign_id "
      "AND r.race_id = sub.race_id AND r.station_id = sub.station_id) "
      "FROM submissions sub JOIN stations st ON st.id = sub.station_id WHERE sub.id = ?");
  row.bind_all({form.submission_id});
  if (!row.step() || row.int_at(1) == 0 || row.int_at(2) != 0) return false;
  return form.sent.is_object() && row.int_at(0) > 0 && vote_total(form.sent) > row.int_at(0);
}

// Ballot candidates come in ballot order; the names read from the form and the keys of the sent
// data, other than ballot counts and "rejected", are the fallback names.
Names names_for(storage::Database::Connection& db, const Form& form) {
  Names names;
  auto rows = db.prepare(
      "SELECT id, name, coalesce(party, '') FROM candidates WHERE race_id = ? ORDER BY sort_order");
  rows.bind_all({form.race_id});
  while (rows.step()) names.ballot.push_back({rows.text_at(0), rows.text_at(1), rows.text_at(2)});
  if (form.read.is_object() && form.read.contains("candidate_votes")) {
    for (const json& row : form.read["candidate_votes"]) {
      if (row.contains("candidate_name") && row["candidate_name"].is_string()) {
        names.on_form.push_back(row["candidate_name"].get<std::string>());
      }
    }
  }
  for (const auto& [key, votes] : form.sent.items()) {
    if (!is_ballot_key(key) && key != "rejected") names.on_form.push_back(key);
  }
  return names;
}

// Applies a decision to the record, unless a reviewer decided first: the
// check and the change are one statement, so a decision lands only once.
void decide(storage::Database::Connection& db, const std::string& ocr_id,
            const std::vector<Value>& values, const std::string& assignments) {
  std::vector<Value> params = values;
  // Appended last because the id fills the final placeholder of the WHERE clause.
  params.emplace_back(ocr_id);
  // The WHERE clause repeats `already_reviewed`, so if another reviewer decided after `load_form`,
  // nothing is updated.
  db.prepare("UPDATE ocr_results SET " + assignments +
             " WHERE id = ? AND status <> 'confirmed' "
             "AND NOT (status = 'failed' AND reviewed_by IS NOT NULL)")
      .run(params);
  auto changed = db.prepare("SELECT changes()");
  changed.step();
  // `changes()` counts the rows changed by the last statement on this connection; any count other
  // than one is reported as already reviewed.
  if (changed.int_at(0) != 1) {
    throw ApiError(409, "This form has already been reviewed.", "already_reviewed");
  }
}

std::string evidence_hash(const Form& form, const std::string& decision, const json& figures,
                          const json& extra, const std::string& reviewer_id, int64_t now_ms) {
  // nlohmann::json keeps object members sorted, so the text is canonical.
  json evidence = {{"ocr_result_id", form.id},
                   {"submission_id", form.submission_id},
                   {"campaign_id", form.campaign_id},
                   {"race_id", form.race_id},
                   {"station_id", form.station_id},
                   {"decision", decision},
                   {"figures", figures},
                   {"reviewed_by", reviewer_id},
                   {"reviewed_at", iso_utc(now_ms)}};
  // Only a rejection passes a reason, so a confirmation's hash has no "reason" member.
  if (!extra.is_null()) evidence["reason"] = extra;
  return crypto::sha256_hex(evidence.dump());
}

}  // namespace

bool already_reviewed(const std::string& status, bool has_reviewer) {
  // "failed" counts as decided only with a reviewer, so a failed reading with no reviewer can
  // still be confirmed or rejected.
  return status == "confirmed" || (status == "failed" && has_reviewer);
}

void confirm_form(storage::Database::Connection& db, ChangeHub& changes, const std::string& ocr_id,
                  const std::string& reviewer_id, const json& corrections, int64_t now_ms) {
  const Form form = load_form(db, ocr_id);
  refuse_if_decided(form);
  // Without corrections the reading is confirmed as it stands, with empty figures when it has
  // none.
  const json final_data = corrections.is_null()
                              ? (form.read.is_object() ? form.read : empty_form())
                              : corrected_form(form.read, corrections, names_for(db, form));
  const std::string hash =
      evidence_hash(form, "confirmed", final_data, nullptr, reviewer_id, now_ms);
  // The decision is written before any recount, so a refused race never alters counts.
  decide(db, ocr_id,
         {std::string("confirmed"), final_data.dump(), hash, reviewer_id, now_ms, now_ms},
         "status = ?, final_data = ?, evidence_hash = ?, reviewed_by = ?, reviewed_ms = ?, "
         "updated_ms = ?, review_reason = NULL");

  json counted = nullptr;
  // Recounts only when the station's result came from this submission and the confirmed figures
  // differ from it, and then checks the station again.
  if (auto before = counted_from(db, form)) {
    counted = counted_figures(final_data, *before);
    if (counted != *before) {
      count_station(db, form.campaign_id, form.race_id, form.station_id, form.submission_id,
                    counted, now_ms);
      check_station(db, form.campaign_id, form.race_id, form.station_id, form.submission_id,
                    now_ms);
    }
  } else if (held_above_register(db, form)) {
    counted = counted_figures(final_data, form.sent);
    count_station(db, form.campaign_id, form.race_id, form.station_id, form.submission_id, counted,
                  now_ms);
  }
  // `counted` stays null in the audit entry when nothing was counted.
  storage::record_decision(db, {.campaign_id = form.campaign_id,
                                .entity_type = "ocr_result",
                                .entity_id = ocr_id,
                                .action = "confirmed",
                                .actor_id = reviewer_id,
                                .before = {{"status", form.status}, {"figures", form.read}},
                                .after = {{"status", "confirmed"},
                                          {"figures", final_data},
                                          {"evidence_hash", hash},
                                          {"counted_votes", counted}},
                                .created_ms = now_ms});
  changes.mark_changed(form.campaign_id);
}

void reject_form(storage::Database::Connection& db, ChangeHub& changes, const std::string& ocr_id,
                 const std::string& reviewer_id, const std::string& reason, int64_t now_ms) {
  // The trimmed reason is what is checked, hashed and stored.
  const std::string why = trimmed(reason);
  if (why.empty()) throw ApiError(400, "A reason is required to reject a form.", "invalid_request");
  if (utf8_length(why) > kMaxRejectReason) {
    throw ApiError(
        400, "The reason must be at most " + std::to_string(kMaxRejectReason) + " characters.",
        "invalid_request");
  }
  const Form form = load_form(db, ocr_id);
  refuse_if_decided(form);
  // Out of the count first, so that the station's state, refreshed when the
  // review lands, sees the station without this result.
  const std::optional<json> counted = counted_from(db, form);
  if (counted) uncount_station(db, form.campaign_id, form.race_id, form.station_id, now_ms);
  // The hash covers the figures as read, since a rejection stores no final data.
  const std::string hash = evidence_hash(form, "rejected", form.read, why, reviewer_id, now_ms);
  // Values follow the order of the SET placeholders: status, hash, reviewer, reviewed time,
  // updated time, reason.
  decide(db, ocr_id, {std::string("failed"), hash, reviewer_id, now_ms, now_ms, why},
         "status = ?, final_data = NULL, evidence_hash = ?, reviewed_by = ?, reviewed_ms = ?, "
         "updated_ms = ?, review_reason = ?");
  storage::record_decision(
      db, {.campaign_id = form.campaign_id,
           .entity_type = "ocr_result",
           .entity_id = ocr_id,
           .action = "rejected",
           .actor_id = reviewer_id,
           .before = {{"status", form.status}, {"counted_votes", counted ? *counted : json()}},
           .after = {{"status", "failed"},
                     {"reason", why},
                     {"evidence_hash", hash},
                     {"counted_votes", nullptr}},
           .created_ms = now_ms});
  changes.mark_changed(form.campaign_id);
}

SerialCheck record_form_serial(storage::Database::Connection& db, ChangeHub& changes,
                               const std::string& campaign_id, const std::string& submission_id,
                               const std::string& serial, const std::string& recorded_by,
                               int64_t now_ms) {
  const std::string text = trimmed(serial);
  if (text.empty()) throw ApiError(400, "Enter the form serial.", "invalid_request");
  if (utf8_length(text) > kMaxFormSerial || has_control_characters(text)) {
    throw ApiError(
        400,
        "A form serial is at most " + std::to_string(kMaxFormSerial) + " characters of plain text.",
        "invalid_request");
  }
  // Serials are compared by this case-folded key, so "AB123" and "ab123" match.
  const std::string key = lower_ascii(text);

  auto submission =
      db.prepare("SELECT station_id, race_id FROM submissions WHERE id = ? AND campaign_id = ?");
  submission.bind_all({submission_id, campaign_id});
  // A submission from another campaign is answered as not found.
  if (!submission.step()) throw ApiError(404, "Submission not found.", "not_found");
  const int64_t station_id = submission.int_at(0);
  const std::string race_id = submission.text_at(1);

  // One serial per submission: recording again replaces the serial, key, recorder and time.
  db.prepare(
        "INSERT INTO form_serials(campaign_id, submission_id, station_id, form_serial, "
        "serial_key, recorded_by, recorded_ms) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(campaign_id, submission_id) DO UPDATE SET form_serial = excluded.form_serial, "
        "serial_key = excluded.serial_key, recorded_by = excluded.recorded_by, "
        "recorded_ms = excluded.recorded_ms")
      .run({campaign_id, submission_id, station_id, text, key, recorded_by, now_ms});

  // Only other stations count as duplicates. The earliest recorded match is reported, with ties
  // going to the lowest submission id.
  auto other = db.prepare(
      "SELECT station_id, submission_id FROM form_serials "
      "WHERE campaign_id = ? AND serial_key = ? AND station_id <> ? "
      "ORDER BY recorded_ms, submission_id LIMIT 1");
  other.bind_all({campaign_id, key, station_id});
  SerialCheck check;
  if (!other.step()) return check;
  check.duplicate = true;
  check.conflicting_station_id = other.int_at(0);
  // The result reports a duplicate whatever the alert call returns; the campaign is marked changed
  // only when that call returns true.
  if (raise_duplicate_serial_alert(db, campaign_id, race_id, station_id, submission_id,
                                   other.int_at(0), other.text_at(1), text, key, now_ms)) {
    changes.mark_changed(campaign_id);
  }
  return check;
}

}  // namespace tallyvane::results
