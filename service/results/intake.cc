/*
 * Turns an agent's report into a stored submission and everything derived from it.
 * derive_submission resolves the race, checks the station and agent, and normalises the form
 * against the race's ballot with counted_votes, all before the first insert, so a rejected report
 * writes nothing. It then stores the submission and a form-reader result. After that it either
 * records a conflict with the station's active report or counts the station and checks it.
 * accept_submission is the live entry point and answers with the stored record. same_report and
 * submission_by_client_id let a caller compare a resent report with the one already stored.
 */
#include "results/intake.h"

#include <cmath>
#include <map>

#include "core/crypto.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "results/anomaly_engine.h"
#include "results/derive.h"
#include "results/ocr.h"
#include "results/tallies.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;
using storage::Value;

// Metres between two positions (haversine on a spherical Earth).
double distance_m(double lat1, double lng1, double lat2, double lng2) {
  // Example: two points 0.001 degrees of latitude apart give 6371000 × 0.001 × π/180, about 111.2
  // m.
  constexpr double kEarthRadius = 6371000.0, kRad = 3.14159265358979323846 / 180.0;
  const double dlat = (lat2 - lat1) * kRad, dlng = (lng2 - lng1) * kRad;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dlng / 2) * std::sin(dlng / 2);
  return 2 * kEarthRadius * std::asin(std::sqrt(a));
}

// An absent value binds as NULL, so the column stays empty rather than holding an empty string.
Value optional_text(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value(nullptr);
}

Value optional_real(const std::optional<double>& value) {
  return value ? Value(*value) : Value(nullptr);
}

struct Station {
  int64_t id = 0;
  std::string name, code, ward, constituency, county;
  int64_t registered = 0;
};

// kStationInScope is appended after "AND" as a condition on s and c. c is the comma-joined
// campaigns row chosen by c.id. A station outside the scope throws InvalidSubmission.
Station station_in_scope(storage::Database::Connection& db, const std::string& campaign_id,
                         int64_t station_id) {
  auto row = db.prepare(std::string(R"sql(
    SELECT s.id, s.name, s.code, w.name, k.name, co.name, s.registered_voters
    FROM stations s
    JOIN wards w ON w.id = s.ward_id
    JOIN constituencies k ON k.id = s.constituency_id
    JOIN counties co ON co.id = s.county_id, campaigns c
    WHERE c.id = ? AND s.id = ? AND )sql") +
                        kStationInScope);
  row.bind_all({campaign_id, station_id});
  if (!row.step()) {
    throw InvalidSubmission("Station " + std::to_string(station_id) +
                            " is not a polling station of this campaign.");
  }
  return {row.int_at(0),  row.text_at(1), row.text_at(2), row.text_at(3),
          row.text_at(4), row.text_at(5), row.int_at(6)};
}

// An empty race id picks the campaign's first race by sort_order and then id. A named race must
// belong to this campaign.
std::string resolve_race(storage::Database::Connection& db, const std::string& campaign_id,
                         const std::string& race_id) {
  if (race_id.empty()) {
    auto first =
        db.prepare("SELECT id FROM races WHERE campaign_id = ? ORDER BY sort_order, id LIMIT 1");
    first.bind_all({campaign_id});
    if (!first.step()) throw InvalidSubmission("This campaign has no race to report on.");
    return first.text_at(0);
  }
  auto race = db.prepare("SELECT 1 FROM races WHERE id = ? AND campaign_id = ?");
  race.bind_all({race_id, campaign_id});
  if (!race.step()) throw InvalidSubmission("Unknown race for this campaign.");
  return race_id;
}

// Lookups for counted_key. When two candidates fold to the same name, the later one in sort order
// wins in name_by_folded.
struct Ballot {
  std::vector<std::pair<std::string, std::string>> candidates;  // name, party
  std::map<std::string, std::string> name_by_id;
  std::map<std::string, std::string> name_by_folded;  // lower-case name -> name
};

// Lowers ASCII A to Z only. Every other byte, including those of non-ASCII letters, is left as it
// is.
std::string folded(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Ballot ballot_of(storage::Database::Connection& db, const std::string& race_id) {
  Ballot ballot;
  auto rows = db.prepare(
      "SELECT id, name, coalesce(party, '') FROM candidates WHERE race_id = ? ORDER BY sort_order");
  rows.bind_all({race_id});
  while (rows.step()) {
    ballot.candidates.emplace_back(rows.text_at(1), rows.text_at(2));
    ballot.name_by_id[rows.text_at(0)] = rows.text_at(1);
    ballot.name_by_folded[folded(trimmed(rows.text_at(1)))] = rows.text_at(1);
  }
  return ballot;
}

// The key a form entry counts under: a candidate of the race (by id, or by
// name ignoring case and surrounding spaces) or a ballot count ("rejected"
// is "rejected_ballots"); nothing for any other key.
std::optional<std::string> counted_key(const std::string& raw, const Ballot& ballot) {
  // Order matters: first the "rejected" alias, then ballot keys, then candidate ids, then names
  // ignoring case and surrounding spaces. Example: " alice " for candidate "Alice" becomes
  // "Alice".
  const std::string key = trimmed(raw);
  if (key == "rejected") return std::string("rejected_ballots");
  if (is_ballot_key(key)) return key;
  if (auto named = ballot.name_by_id.find(key); named != ballot.name_by_id.end()) {
    return named->second;
  }
  if (auto named = ballot.name_by_folded.find(folded(key)); named != ballot.name_by_folded.end()) {
    return named->second;
  }
  return std::nullopt;
}

// Form data as counted: candidate identifiers and name variants become the
// candidates' names, "rejected" becomes "rejected_ballots"; every value a
// whole number from 0 up. Keys that are neither a candidate of the race nor
// a ballot count are refused, named (the first few), so that invented rows
// can neither enter a tally nor grow every snapshot.
json counted_votes(const json& form_data, const Ballot& ballot) {
  // A form that is not an object, or an object with no keys, is refused.
  if (!form_data.is_object() || form_data.empty()) {
    throw InvalidSubmission("The form has no votes.");
  }
  json votes = json::object();
  bool any_candidate = false;
  std::vector<std::string> unknown;
  for (auto it = form_data.begin(); it != form_data.end(); ++it) {
    const std::optional<std::string> key = counted_key(it.key(), ballot);
    if (!key) {
      unknown.push_back(it.key());
      continue;
    }
    const json& value = it.value();
    // A known key with a negative or non-integer value (3.0 included) throws at once, even when
    // unknown keys were already collected.
    if (!value.is_number_integer() || value.get<int64_t>() < 0) {
      throw InvalidSubmission("Votes for " + *key + " must be a whole number from 0 up.");
    }
    // Two raw keys that map to one name, such as a candidate's id and its name, are refused rather
    // than summed.
    if (votes.contains(*key)) throw InvalidSubmission("Votes for " + *key + " appear twice.");
    any_candidate = any_candidate || !is_ballot_key(*key);
    votes[*key] = value.get<int64_t>();
  }
  // Example: seven unknown keys name the first five, each quoted as JSON, then "and 2 more".
  if (!unknown.empty()) {
    constexpr size_t kNamed = 5;
    std::string named;
    for (size_t i = 0; i < unknown.size() && i < kNamed; ++i) {
      named += (i ? ", " : "") + json(unknown[i]).dump();
    }
    if (unknown.size() > kNamed) {
      named += " and " + std::to_string(unknown.size() - kNamed) + " more";
    }
    throw InvalidSubmission("Not a candidate of this race or a ballot count: " + named + ".");
  }
  // A form holding only ballot counts is refused.
  if (!any_candidate) throw InvalidSubmission("The form has no candidate votes.");
  return votes;
}

// The figures written on the form: the counted votes with the station's
// record; valid and total as the presiding officer adds them up.
json form_figures(const Station& station, const json& votes, const Ballot& ballot) {
  // Rows follow the sorted key order of votes, and a party is added when the ballot has one for
  // that name. valid sums the candidate rows only. Example: A 120, B 80 and rejected 5 give valid
  // 200 and total 205; disputed ballots are not added to the total.
  json rows = json::array();
  int64_t valid = 0;
  for (auto it = votes.begin(); it != votes.end(); ++it) {
    if (is_ballot_key(it.key())) continue;
    json row = {{"candidate_name", it.key()}, {"votes", it.value()}};
    for (const auto& [name, party] : ballot.candidates) {
      if (name == it.key() && !party.empty()) row["party"] = party;
    }
    valid += it.value().get<int64_t>();
    rows.push_back(std::move(row));
  }
  const int64_t rejected = votes.value("rejected_ballots", int64_t{0});
  json form = {{"station_name", station.name},
               {"station_code", station.code},
               {"county", station.county},
               {"constituency", station.constituency},
               {"ward", station.ward},
               {"candidate_votes", rows},
               {"registered_voters", station.registered},
               {"total_votes_cast", valid + rejected},
               {"valid_votes", valid},
               {"rejected_ballots", rejected},
               {"disputed_ballots", votes.value("disputed_ballots", int64_t{0})}};
  // These two counts appear on the form only when the agent sent them.
  for (const char* optional : {"rejection_objected_to", "spoilt_ballots"}) {
    if (votes.contains(optional)) form[optional] = votes[optional];
  }
  return form;
}

// The seed for read_form depends only on the submission id, so the same id always gets the same
// reading.
uint64_t seed_of(const std::string& text) {
  return std::stoull(crypto::sha256_hex(text).substr(0, 16), nullptr, 16);
}

struct ActiveSubmission {
  std::string id, agent_id;
  json form_data;
  std::optional<double> lat, lng;
  bool outside_assignment = false;
};

// The earliest active other report of the same station and race, by sequence. Coordinates are read
// as text and parsed with stod.
std::optional<ActiveSubmission> counted_rival(storage::Database::Connection& db,
                                              const std::string& campaign_id,
                                              const std::string& race_id, int64_t station_id,
                                              const std::string& own_id) {
  auto row = db.prepare(
      "SELECT id, coalesce(agent_id, ''), form_data, gps_lat, gps_lng, outside_assignment "
      "FROM submissions WHERE campaign_id = ? AND race_id = ? AND station_id = ? "
      "AND is_active = 1 AND id <> ? ORDER BY sequence LIMIT 1");
  row.bind_all({campaign_id, race_id, station_id, own_id});
  if (!row.step()) return std::nullopt;
  ActiveSubmission rival{row.text_at(0), row.text_at(1), json::parse(row.text_at(2)), {}, {},
                         false};
  if (!row.is_null(3) && !row.is_null(4)) {
    rival.lat = std::stod(row.text_at(3));
    rival.lng = std::stod(row.text_at(4));
  }
  rival.outside_assignment = row.int_at(5) != 0;
  return rival;
}

}  // namespace

Derived derive_submission(storage::Database::Connection& db, ChangeHub* changes,
                          const SubmissionInput& input, const DeriveOptions& options) {
  const int64_t now_ms = options.now_ms;
  const std::string race_id = resolve_race(db, input.campaign_id, input.race_id);
  const Station station = station_in_scope(db, input.campaign_id, input.station_id);
  const Ballot ballot = ballot_of(db, race_id);
  const json votes = counted_votes(input.form_data, ballot);
  // A position needs both coordinates or neither, with latitude within ±90 and longitude within
  // ±180.
  if (input.gps_lat.has_value() != input.gps_lng.has_value() ||
      (input.gps_lat && (std::abs(*input.gps_lat) > 90 || std::abs(*input.gps_lng) > 180))) {
    throw InvalidSubmission("The position needs a latitude and a longitude in degrees.");
  }

  std::string agent_name = "Unknown agent";
  std::optional<std::string> agent_phone;
  bool outside_assignment = false;
  // Without an agent id, the name stays "Unknown agent", there is no phone and the report is never
  // outside an assignment. With one, the agent must belong to the campaign, and the report is
  // outside its assignment when no assignment row links agent and station.
  if (!input.agent_id.empty()) {
    auto agent = db.prepare("SELECT name, phone FROM agents WHERE id = ? AND campaign_id = ?");
    agent.bind_all({input.agent_id, input.campaign_id});
    if (!agent.step()) throw InvalidSubmission("Unknown agent for this campaign.");
    agent_name = agent.text_at(0);
    agent_phone = agent.text_at(1);
    auto assigned = db.prepare(
        "SELECT 1 FROM assignments WHERE campaign_id = ? AND station_id = ? AND agent_id = ?");
    assigned.bind_all({input.campaign_id, input.station_id, input.agent_id});
    outside_assignment = !assigned.step();
  }

  Derived out;
  // A fresh id is "sub-" plus 20 hex digits of a hash of a random token.
  out.id = options.id.empty() ? "sub-" + crypto::sha256_hex(crypto::random_token(16)).substr(0, 20)
                              : options.id;
  // Sequence numbers run per campaign, from 1 for the first submission.
  auto next =
      db.prepare("SELECT coalesce(max(sequence), 0) + 1 FROM submissions WHERE campaign_id = ?");
  next.bind_all({input.campaign_id});
  next.step();
  out.sequence = next.int_at(0);

  const std::string submitted_at = iso_utc(now_ms);
  // The hash covers the normalised votes rather than the raw form, plus the arrival time as text.
  // A missing photo is hashed as JSON null.
  const std::string evidence_hash = crypto::sha256_hex(json{
      {"campaign_id", input.campaign_id},
      {"race_id", race_id},
      {"station_id", input.station_id},
      {"form_data", votes},
      {"photo_url", input.photo_url ? json(*input.photo_url) : json()},
      {"client_id", input.client_id},
      {"submitted_at", submitted_at}}.dump());
  // Every new report starts active; an auto-resolved duplicate is deactivated again below.
  db.prepare(
        "INSERT INTO submissions(id, campaign_id, race_id, client_id, sequence, agent_id, "
        "agent_name, agent_phone, station_id, form_data, photo_url, gps_lat, gps_lng, "
        "outside_assignment, sync_status, sync_session_id, queued_at, is_active, evidence_hash, "
        "submitted_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)")
      .run({out.id, input.campaign_id, race_id,
            input.client_id.empty() ? Value(nullptr) : Value(input.client_id), out.sequence,
            input.agent_id.empty() ? Value(nullptr) : Value(input.agent_id), agent_name,
            optional_text(agent_phone), input.station_id, votes.dump(),
            optional_text(input.photo_url), optional_real(input.gps_lat),
            optional_real(input.gps_lng), int64_t{outside_assignment ? 1 : 0}, options.sync_status,
            optional_text(input.sync_session_id), optional_text(input.queued_at), evidence_hash,
            now_ms});

  // The form reader's result.
  const json form = form_figures(station, votes, ballot);
  const bool has_photo = input.photo_url && !input.photo_url->empty();
  const OcrReading reading = read_form(form, seed_of(out.id), has_photo);
  // The OCR id reuses the submission id without its prefix: "sub-abc" becomes "ocr-abc", and a
  // given id "x1" becomes "ocr-x1". rfind at position 0 is a prefix test.
  out.ocr_result_id = "ocr-" + out.id.substr(out.id.rfind("sub-", 0) == 0 ? 4 : 0);
  out.ocr_status = reading.status;
  db.prepare(
        "INSERT INTO ocr_results(id, campaign_id, submission_id, station_id, status, confidence, "
        "validation_passed, validation_errors, extracted_data, created_ms, updated_ms) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run({out.ocr_result_id, input.campaign_id, out.id, input.station_id, reading.status,
            reading.confidence, int64_t{reading.validation_passed ? 1 : 0},
            reading.validation_errors.empty() ? Value(nullptr)
                                              : Value(reading.validation_errors.dump()),
            reading.extracted_data.dump(), now_ms, now_ms});

  // A second active report of the station becomes a conflict; the first
  // keeps counting until someone decides.
  if (auto rival = counted_rival(db, input.campaign_id, race_id, input.station_id, out.id)) {
    std::string type = "vote_discrepancy";
    json metadata = json::object();
    // The distance is recorded only when both reports have a position, rounded to 0.1 m.
    if (rival->lat && input.gps_lat) {
      metadata["gps_distance_meters"] =
          std::round(distance_m(*rival->lat, *rival->lng, *input.gps_lat, *input.gps_lng) * 10) /
          10;
    }
    // Equal figures make a duplicate_station, or a gps_mismatch when the reports are more than 500
    // m apart. Different figures stay vote_discrepancy however far apart they are.
    if (rival->form_data == votes) {
      type =
          metadata.value("gps_distance_meters", 0.0) > 500 ? "gps_mismatch" : "duplicate_station";
    }
    metadata["original_submitted_outside_assignment"] = rival->outside_assignment;
    metadata["duplicate_submitted_outside_assignment"] = outside_assignment;
    // Null when either agent is unknown, so that conflict matches neither same_agent filter.
    Value same_agent = rival->agent_id.empty() || input.agent_id.empty()
                           ? Value(nullptr)
                           : Value(int64_t{rival->agent_id == input.agent_id ? 1 : 0});
    // The same agent sending the same form twice is settled at once.
    const bool auto_resolve = type == "duplicate_station" && !rival->agent_id.empty() &&
                              rival->agent_id == input.agent_id;
    out.conflict_id = "cfl-" + out.id.substr(out.id.rfind("sub-", 0) == 0 ? 4 : 0);
    const std::string resolution =
        "Identical form sent twice by the same agent; the first copy counts.";
    db.prepare(
          "INSERT INTO conflicts(id, campaign_id, race_id, station_id, original_id, duplicate_id, "
          "original_agent_id, duplicate_agent_id, is_same_agent, conflict_type, status, metadata, "
          "resolution, resolved_by, resolved_ms, created_ms) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .run({*out.conflict_id, input.campaign_id, race_id, input.station_id, rival->id, out.id,
              rival->agent_id.empty() ? Value(nullptr) : Value(rival->agent_id),
              input.agent_id.empty() ? Value(nullptr) : Value(input.agent_id), same_agent, type,
              std::string(auto_resolve ? "auto_resolved" : "pending"), metadata.dump(),
              auto_resolve ? Value(resolution) : Value(nullptr),
              auto_resolve ? Value(std::string("system")) : Value(nullptr),
              auto_resolve ? Value(now_ms) : Value(nullptr), now_ms});
    // Entries are numbered "-a1" and "-a2" here, and resolve_conflict continues from their count.
    auto audit = db.prepare(
        "INSERT INTO conflict_audit(id, conflict_id, action, details, actor_id, created_ms) "
        "VALUES (?, ?, ?, ?, NULL, ?)");
    audit.run({*out.conflict_id + "-a1", *out.conflict_id, std::string("detected"),
               json{{"reason", type}}.dump(), now_ms});
    if (auto_resolve) {
      audit.run({*out.conflict_id + "-a2", *out.conflict_id, std::string("auto_resolved"),
                 json{{"strategy", "keep_first"}, {"reason", resolution}}.dump(), now_ms});
      // The second copy is set aside so the first keeps counting. In the conflict branch nothing
      // is counted or tallied, whatever update_tallies says.
      db.prepare("UPDATE submissions SET is_active = 0 WHERE id = ?").run({out.id});
    }
  } else if (options.update_tallies) {
    // More votes than registered voters: kept and flagged (the form reader
    // sends it to a person), but counted only once a reviewer confirms it.
    const bool above_register = station.registered > 0 && vote_total(votes) > station.registered;
    // A registered figure of 0 skips this check. Example: 500 registered and 520 votes in total
    // holds the form instead of counting it.
    if (above_register) {
      check_held_form(db, input.campaign_id, race_id, input.station_id, out.id, votes, now_ms);
    } else {
      count_station(db, input.campaign_id, race_id, input.station_id, out.id, votes, now_ms);
      check_station(db, input.campaign_id, race_id, input.station_id, out.id, now_ms);
    }
  }

  // A null hub, as in seeding, skips the change notice.
  if (changes) changes->mark_changed(input.campaign_id);
  return out;
}

// The live path uses a fresh id, "synced" status and updated tallies. The record was just inserted
// on this connection, so the dereference holds.
AcceptedSubmission accept_submission(storage::Database::Connection& db, ChangeHub& changes,
                                     const SubmissionInput& input, int64_t now_ms) {
  DeriveOptions options;
  options.now_ms = now_ms;
  Derived derived = derive_submission(db, &changes, input, options);
  AcceptedSubmission accepted;
  accepted.id = derived.id;
  accepted.sequence = derived.sequence;
  accepted.ocr_result_id = derived.ocr_result_id;
  accepted.conflict_id = derived.conflict_id;
  accepted.record = *submission_record(db, derived.id);
  return accepted;
}

namespace {

// The column order fixes the indexes that first_record reads.
constexpr const char* kSubmissionSelect =
    "SELECT id, campaign_id, race_id, coalesce(client_id, ''), sequence, coalesce(agent_id, ''), "
    "agent_name, agent_phone, station_id, form_data, photo_url, gps_lat, gps_lng, sync_status, "
    "is_active, submitted_ms, evidence_hash FROM submissions ";

// Reads only the first matching row. photo_download_url repeats the stored photo URL, client_id is
// left out when empty, and agent_phone appears only when not NULL.
std::optional<json> first_record(storage::Statement& row) {
  if (!row.step()) return std::nullopt;
  auto nullable_text = [&](int column) {
    return row.is_null(column) ? json() : json(row.text_at(column));
  };
  auto nullable_real = [&](int column) {
    return row.is_null(column) ? json() : json(std::stod(row.text_at(column)));
  };
  json record = {{"id", row.text_at(0)},
                 {"server_id", row.text_at(0)},
                 {"campaign_id", row.text_at(1)},
                 {"campaign_race_id", row.text_at(2)},
                 {"sequence", row.int_at(4)},
                 {"agent_id", row.text_at(5)},
                 {"agent_name", row.text_at(6)},
                 {"station_id", row.int_at(8)},
                 {"form_data", json::parse(row.text_at(9))},
                 {"photo_url", nullable_text(10)},
                 {"photo_download_url", nullable_text(10)},
                 {"gps_lat", nullable_real(11)},
                 {"gps_lng", nullable_real(12)},
                 {"sync_status", row.text_at(13)},
                 {"is_active", row.int_at(14) != 0},
                 {"submitted_at", iso_utc(row.int_at(15))},
                 {"evidence_hash", row.text_at(16)}};
  if (!row.text_at(3).empty()) record["client_id"] = row.text_at(3);
  if (!row.is_null(7)) record["agent_phone"] = row.text_at(7);
  return record;
}

}  // namespace

std::optional<json> submission_record(storage::Database::Connection& db, const std::string& id) {
  auto row = db.prepare(std::string(kSubmissionSelect) + "WHERE id = ?");
  row.bind_all({id});
  return first_record(row);
}

// Compares against the normalised votes, so a resend that writes "alice" for "Alice" still
// matches. An input that now fails validation counts as a different report rather than throwing.
bool same_report(storage::Database::Connection& db, const json& record,
                 const SubmissionInput& input) {
  try {
    const std::string race_id = resolve_race(db, input.campaign_id, input.race_id);
    const json votes = counted_votes(input.form_data, ballot_of(db, race_id));
    const json photo = input.photo_url ? json(*input.photo_url) : json();
    return record.value("station_id", int64_t{0}) == input.station_id &&
           record.value("campaign_race_id", std::string()) == race_id &&
           record.value("agent_id", std::string()) == input.agent_id &&
           record.value("form_data", json()) == votes && record.value("photo_url", json()) == photo;
  } catch (const InvalidSubmission&) {
    return false;
  }
}

// The client id is looked up within one campaign only. When several rows match, only the first is
// returned.
std::optional<json> submission_by_client_id(storage::Database::Connection& db,
                                            const std::string& campaign_id,
                                            const std::string& client_id) {
  auto row = db.prepare(std::string(kSubmissionSelect) + "WHERE campaign_id = ? AND client_id = ?");
  row.bind_all({campaign_id, client_id});
  return first_record(row);
}

}  // namespace tallyvane::results
