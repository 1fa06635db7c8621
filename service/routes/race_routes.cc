// Races and their ballots. A race's own candidate is always on its ballot
// under the same name: changing one changes the other in the same
// transaction, and names are unique on a ballot (results count candidates by
// name), so the ballot entry whose name is the race's candidate is that
// candidate. Counted figures (submissions, station results, tallies) key
// candidates by name too: a rename carries their votes along in the same
// transaction, and a candidate with counted votes cannot leave the ballot.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "http/api.h"
#include "results/tallies.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

using storage::Database;
using storage::Statement;
using storage::Value;

constexpr std::array<std::string_view, 8> kPaletteKeys = {"blue",    "orange", "aqua",   "yellow",
                                                          "magenta", "green",  "violet", "red"};

// Stations in a race's scope: the campaign's area at its own level.
constexpr const char* kRaceSelect = R"sql(
SELECT r.id, r.race_type, r.form_code, r.label, r.jurisdiction_type, r.candidate_name,
       r.party_name,
       CASE
         WHEN c.ward_id IS NOT NULL THEN (SELECT count(*) FROM stations s WHERE s.ward_id = c.ward_id)
         WHEN c.constituency_id IS NOT NULL
           THEN (SELECT count(*) FROM stations s WHERE s.constituency_id = c.constituency_id)
         WHEN c.county_id IS NOT NULL
           THEN (SELECT count(*) FROM stations s WHERE s.county_id = c.county_id)
         ELSE (SELECT count(*) FROM stations)
       END
FROM races r JOIN campaigns c ON c.id = r.campaign_id
)sql";

constexpr const char* kCandidateSelect =
    "SELECT id, name, party, color, sort_order, source FROM candidates ";

http::json race_json(const Statement& row) {
  http::json out = {{"id", row.text_at(0)},
                    {"race_type", row.text_at(1)},
                    {"form_code", row.text_at(2)},
                    {"label", row.text_at(3)},
                    {"jurisdiction_type", row.text_at(4)},
                    {"candidate_name", row.text_at(5)},
                    {"station_count", row.int_at(7)}};
  if (!row.is_null(6)) out["party_name"] = row.text_at(6);
  return out;
}

http::json candidate_json(const Statement& row) {
  http::json out = {{"id", row.text_at(0)},
                    {"name", row.text_at(1)},
                    {"sort_order", row.int_at(4)},
                    {"source", row.text_at(5)}};
  if (!row.is_null(2)) out["party"] = row.text_at(2);
  if (!row.is_null(3)) out["color"] = row.text_at(3);
  return out;
}

std::string folded(std::string_view text) {
  std::string out = trimmed(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A required name: a string that is not blank once trimmed.
// Names are shown on every screen, in exports and in printed briefings: at
// most 100 characters, without control characters (NUL among them).
constexpr size_t kMaxNameCharacters = 100;

std::string checked_name(std::string name, const char* member) {
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (control || utf8_length(name) > kMaxNameCharacters) {
    throw ApiError(400,
                   std::string("\"") + member +
                       "\" must be at most 100 characters, without control characters.",
                   "invalid_request");
  }
  return name;
}

std::string required_name(const http::json& body, const char* member) {
  auto found = body.find(member);
  if (found == body.end() || !found->is_string() || trimmed(found->get<std::string>()).empty()) {
    throw ApiError(400, std::string("\"") + member + "\" must be a name that is not blank.",
                   "invalid_request");
  }
  return checked_name(trimmed(found->get<std::string>()), member);
}

// An optional party: absent, null or blank means none.
Value optional_party(const http::json& body, const char* member) {
  auto found = body.find(member);
  if (found == body.end() || found->is_null()) return nullptr;
  if (!found->is_string()) {
    throw ApiError(400, std::string("\"") + member + "\" must be text.", "invalid_request");
  }
  std::string party = trimmed(found->get<std::string>());
  return party.empty() ? Value(nullptr) : Value(checked_name(party, member));
}

// A chart colour: a palette key, or absent, null or "" for automatic.
Value optional_colour(const http::json& body) {
  auto found = body.find("color");
  if (found == body.end() || found->is_null()) return nullptr;
  if (!found->is_string()) throw ApiError(400, "\"color\" must be text.", "invalid_request");
  const std::string colour = found->get<std::string>();
  if (colour.empty()) return nullptr;
  if (std::find(kPaletteKeys.begin(), kPaletteKeys.end(), colour) == kPaletteKeys.end()) {
    throw ApiError(400, "\"color\" must be one of the chart colours or empty for automatic.",
                   "invalid_request");
  }
  return colour;
}

// Ballot changes are for the campaign's staff; adding is also open to the
// agents who submit results, as a field-added candidate.
bool is_staff(const auth::Membership& membership) {
  return membership.has("agents.manage") || membership.has("campaign.settings");
}

void require_staff(const auth::Membership& membership) {
  if (!is_staff(membership)) {
    throw ApiError(403, "You do not have permission to change this ballot.", "missing_capability");
  }
}

struct RaceRow {
  std::string candidate_name;
  bool primary = false;  // the campaign's first race, whose candidate is the campaign's
};

RaceRow require_race(Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id) {
  auto row = db.prepare(
      "SELECT r.candidate_name, r.sort_order = (SELECT min(sort_order) FROM races "
      "WHERE campaign_id = r.campaign_id) FROM races r WHERE r.id = ? AND r.campaign_id = ?");
  row.bind_all({race_id, campaign_id});
  if (!row.step()) throw ApiError(404, "No such race in this campaign.", "not_found");
  return {row.text_at(0), row.int_at(1) != 0};
}

// The ballot entry whose name is `name`, if any (names compare without case
// and surrounding spaces).
std::optional<std::string> candidate_named(Database::Connection& db, const std::string& race_id,
                                           const std::string& name) {
  auto rows = db.prepare("SELECT id, name FROM candidates WHERE race_id = ?");
  rows.bind_all({race_id});
  const std::string wanted = folded(name);
  while (rows.step()) {
    if (folded(rows.text_at(1)) == wanted) return rows.text_at(0);
  }
  return std::nullopt;
}

void refuse_duplicate(Database::Connection& db, const std::string& race_id, const std::string& name,
                      const std::string& except_id) {
  auto same = candidate_named(db, race_id, name);
  if (same && *same != except_id) {
    throw ApiError(409, name + " is already on this ballot.", "duplicate_candidate");
  }
}

// Writes the own candidate to the race (and to the campaign when it is the
// campaign's first race).
void store_own_candidate(Database::Connection& db, const std::string& campaign_id,
                         const std::string& race_id, bool primary, const std::string& name,
                         const Value& party) {
  db.prepare("UPDATE races SET candidate_name = ?, party_name = ? WHERE id = ?")
      .run({name, party, race_id});
  if (primary) {
    db.prepare("UPDATE campaigns SET candidate_name = ?, candidate_party = ? WHERE id = ?")
        .run({name, party, campaign_id});
  }
}

// The tables whose JSON columns key a race's counted votes by candidate name.
struct VoteColumn {
  const char* table;
  const char* column;
};
constexpr std::array<VoteColumn, 3> kVoteColumns = {{{"submissions", "form_data"},
                                                     {"station_results", "candidate_votes"},
                                                     {"tallies", "candidate_votes"}}};

// Whether a votes key counts the candidate called `name` (compared as ballot
// names are: without case and surrounding spaces; ballot counts never match).
bool counts_candidate(const std::string& key, const std::string& folded_name) {
  return !results::is_ballot_key(key) && folded(key) == folded_name;
}

// Renames the candidate in the readings of forms no reviewer has decided yet,
// so that confirming one later counts its votes under the new name. Decided
// readings stay as they were: they are the evidence of that decision, and
// their counted figures moved with the station results.
void rename_in_open_readings(Database::Connection& db, const std::string& campaign_id,
                             const std::string& race_id, const std::string& old_key,
                             const std::string& to) {
  std::vector<std::pair<std::string, std::string>> changed;  // id, new JSON
  auto rows = db.prepare(
      "SELECT o.id, o.extracted_data FROM ocr_results o "
      "JOIN submissions sub ON sub.id = o.submission_id "
      "WHERE o.campaign_id = ? AND sub.race_id = ? AND o.reviewed_by IS NULL "
      "AND o.status <> 'confirmed'");
  rows.bind_all({campaign_id, race_id});
  while (rows.step()) {
    http::json reading = http::json::parse(rows.text_at(1), nullptr, false);
    if (!reading.is_object() || !reading.contains("candidate_votes") ||
        !reading["candidate_votes"].is_array()) {
      continue;
    }
    bool moved = false;
    for (http::json& row : reading["candidate_votes"]) {
      if (!row.is_object() || !row.contains("candidate_name") ||
          !row["candidate_name"].is_string()) {
        continue;
      }
      if (counts_candidate(row["candidate_name"].get<std::string>(), old_key)) {
        row["candidate_name"] = to;
        moved = true;
      }
    }
    if (moved) changed.emplace_back(rows.text_at(0), reading.dump());
  }
  auto update = db.prepare("UPDATE ocr_results SET extracted_data = ? WHERE id = ?");
  for (const auto& [id, text] : changed) update.run({text, id});
}

// Moves the votes counted for `from` to `to` in every counted figure of the
// race, so results never split between an old and a new name.
void rename_counted_votes(Database::Connection& db, const std::string& campaign_id,
                          const std::string& race_id, const std::string& from,
                          const std::string& to) {
  if (from == to) return;
  const std::string old_key = folded(from);
  for (const VoteColumn& place : kVoteColumns) {
    std::vector<std::pair<int64_t, std::string>> changed;  // rowid, new JSON
    auto rows = db.prepare(std::string("SELECT rowid, ") + place.column + " FROM " + place.table +
                           " WHERE campaign_id = ? AND race_id = ?");
    rows.bind_all({campaign_id, race_id});
    while (rows.step()) {
      const http::json votes = http::json::parse(rows.text_at(1), nullptr, false);
      if (!votes.is_object()) continue;
      bool moved = false;
      http::json out = http::json::object();
      for (auto it = votes.begin(); it != votes.end(); ++it) {
        const bool renamed = counts_candidate(it.key(), old_key);
        const std::string& key = renamed ? to : it.key();
        moved = moved || renamed;
        if (out.contains(key) && out[key].is_number_integer() && it.value().is_number_integer()) {
          out[key] = out[key].get<int64_t>() + it.value().get<int64_t>();
        } else {
          out[key] = it.value();
        }
      }
      if (moved) changed.emplace_back(rows.int_at(0), out.dump());
    }
    auto update = db.prepare(std::string("UPDATE ") + place.table + " SET " + place.column +
                             " = ? WHERE rowid = ?");
    for (const auto& [rowid, text] : changed) update.run({text, rowid});
  }
  rename_in_open_readings(db, campaign_id, race_id, old_key, to);
}

// Whether any counted figure of the race names the candidate.
bool has_counted_votes(Database::Connection& db, const std::string& campaign_id,
                       const std::string& race_id, const std::string& name) {
  const std::string wanted = folded(name);
  for (const VoteColumn& place : kVoteColumns) {
    auto rows = db.prepare(std::string("SELECT ") + place.column + " FROM " + place.table +
                           " WHERE campaign_id = ? AND race_id = ?");
    rows.bind_all({campaign_id, race_id});
    while (rows.step()) {
      const http::json votes = http::json::parse(rows.text_at(0), nullptr, false);
      if (!votes.is_object()) continue;
      for (auto it = votes.begin(); it != votes.end(); ++it) {
        if (counts_candidate(it.key(), wanted)) return true;
      }
    }
  }
  return false;
}

std::string new_candidate_id(Database::Connection& db, const std::string& race_id) {
  auto row = db.prepare("SELECT count(*) FROM candidates WHERE id LIKE ? || '-c%'");
  row.bind_all({race_id});
  row.step();
  for (int64_t n = row.int_at(0) + 1;; ++n) {
    std::string id = race_id + "-c" + std::to_string(n);
    auto taken = db.prepare("SELECT 1 FROM candidates WHERE id = ?");
    taken.bind_all({id});
    if (!taken.step()) return id;
  }
}

http::json read_race(Database::Connection& db, const std::string& race_id) {
  auto row = db.prepare(std::string(kRaceSelect) + "WHERE r.id = ?");
  row.bind_all({race_id});
  row.step();
  return race_json(row);
}

http::json read_candidate(Database::Connection& db, const std::string& candidate_id) {
  auto row = db.prepare(std::string(kCandidateSelect) + "WHERE id = ?");
  row.bind_all({candidate_id});
  row.step();
  return candidate_json(row);
}

void list_races(const CampaignCall& call, const httplib::Request&, httplib::Response& res) {
  http::json races = call.service.db.with([&](Database::Connection& db) {
    auto rows = db.prepare(std::string(kRaceSelect) +
                           "WHERE r.campaign_id = ? ORDER BY r.sort_order, r.id");
    rows.bind_all({call.campaign_id});
    http::json list = http::json::array();
    while (rows.step()) list.push_back(race_json(rows));
    return list;
  });
  const size_t count = races.size();
  http::send_json(res, {{"races", std::move(races)}, {"count", count}});
}

void update_race(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const std::string race_id = http::path_param(req, 2);
  const http::json body = http::parse_object_body(req);
  const std::string name = required_name(body, "candidate_name");
  const Value party = optional_party(body, "party_name");
  http::json race = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      const RaceRow race_row = require_race(db, call.campaign_id, race_id);
      const auto own = candidate_named(db, race_id, race_row.candidate_name);
      refuse_duplicate(db, race_id, name, own.value_or(""));
      if (own) {
        db.prepare("UPDATE candidates SET name = ?, party = ? WHERE id = ?")
            .run({name, party, *own});
        rename_counted_votes(db, call.campaign_id, race_id, race_row.candidate_name, name);
      } else {
        // The ballot lacked the race's candidate: it goes first.
        db.prepare("UPDATE candidates SET sort_order = sort_order + 1 WHERE race_id = ?")
            .run({race_id});
        db.prepare(
              "INSERT INTO candidates(id, race_id, name, party, color, sort_order, source) "
              "VALUES (?, ?, ?, ?, NULL, 1, 'owner')")
            .run({new_candidate_id(db, race_id), race_id, name, party});
      }
      store_own_candidate(db, call.campaign_id, race_id, race_row.primary, name, party);
      return read_race(db, race_id);
    });
  });
  call.service.changes.mark_changed(call.campaign_id);  // tallies may name the candidate anew
  http::send_json(res, race);
}

void list_candidates(const CampaignCall& call, const httplib::Request& req,
                     httplib::Response& res) {
  const std::string race_id = http::path_param(req, 2);
  http::json candidates = call.service.db.with([&](Database::Connection& db) {
    require_race(db, call.campaign_id, race_id);
    auto rows =
        db.prepare(std::string(kCandidateSelect) + "WHERE race_id = ? ORDER BY sort_order, id");
    rows.bind_all({race_id});
    http::json list = http::json::array();
    while (rows.step()) list.push_back(candidate_json(rows));
    return list;
  });
  const size_t count = candidates.size();
  http::send_json(res, {{"candidates", std::move(candidates)}, {"count", count}});
}

void add_candidate(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const bool staff = is_staff(call.membership);
  if (!staff && !call.membership.has("results.submit")) require_staff(call.membership);
  const std::string race_id = http::path_param(req, 2);
  const http::json body = http::parse_object_body(req);
  const std::string name = required_name(body, "name");
  const Value party = optional_party(body, "party");
  http::json candidate = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      require_race(db, call.campaign_id, race_id);
      refuse_duplicate(db, race_id, name, "");
      auto last =
          db.prepare("SELECT coalesce(max(sort_order), 0) FROM candidates WHERE race_id = ?");
      last.bind_all({race_id});
      last.step();
      const std::string id = new_candidate_id(db, race_id);
      db.prepare(
            "INSERT INTO candidates(id, race_id, name, party, color, sort_order, source) "
            "VALUES (?, ?, ?, ?, NULL, ?, ?)")
          .run({id, race_id, name, party, last.int_at(0) + 1,
                std::string(staff ? "owner" : "agent")});
      return read_candidate(db, id);
    });
  });
  http::send_json(res, candidate, 201);
}

// The candidate of the path within its race, and whether it is the race's own.
struct CandidateRow {
  RaceRow race;
  std::string name;
  bool own = false;
};

CandidateRow require_candidate(Database::Connection& db, const std::string& campaign_id,
                               const std::string& race_id, const std::string& candidate_id) {
  CandidateRow out{require_race(db, campaign_id, race_id), "", false};
  auto row = db.prepare("SELECT name FROM candidates WHERE id = ? AND race_id = ?");
  row.bind_all({candidate_id, race_id});
  if (!row.step()) throw ApiError(404, "No such candidate on this ballot.", "not_found");
  out.name = row.text_at(0);
  out.own = folded(out.name) == folded(out.race.candidate_name);
  return out;
}

void update_candidate(const CampaignCall& call, const httplib::Request& req,
                      httplib::Response& res) {
  require_staff(call.membership);
  const std::string race_id = http::path_param(req, 2);
  const std::string candidate_id = http::path_param(req, 3);
  const http::json body = http::parse_object_body(req);
  const std::string name = required_name(body, "name");
  const Value party = optional_party(body, "party");
  const Value colour = optional_colour(body);
  http::json candidate = call.service.db.with([&](Database::Connection& db) {
    return db.transaction([&] {
      const CandidateRow current = require_candidate(db, call.campaign_id, race_id, candidate_id);
      refuse_duplicate(db, race_id, name, candidate_id);
      db.prepare("UPDATE candidates SET name = ?, party = ?, color = ? WHERE id = ?")
          .run({name, party, colour, candidate_id});
      rename_counted_votes(db, call.campaign_id, race_id, current.name, name);
      if (current.own) {
        store_own_candidate(db, call.campaign_id, race_id, current.race.primary, name, party);
      }
      return read_candidate(db, candidate_id);
    });
  });
  call.service.changes.mark_changed(call.campaign_id);  // tallies may name the candidate anew
  http::send_json(res, candidate);
}

void remove_candidate(const CampaignCall& call, const httplib::Request& req,
                      httplib::Response& res) {
  require_staff(call.membership);
  const std::string race_id = http::path_param(req, 2);
  const std::string candidate_id = http::path_param(req, 3);
  call.service.db.with([&](Database::Connection& db) {
    db.transaction([&] {
      const CandidateRow current = require_candidate(db, call.campaign_id, race_id, candidate_id);
      if (current.own) {
        throw ApiError(409,
                       "Your candidate stays on the ballot. Change them with Edit on the race.",
                       "own_candidate");
      }
      if (has_counted_votes(db, call.campaign_id, race_id, current.name)) {
        throw ApiError(409,
                       current.name +
                           " has counted votes in this race, so they stay on the ballot. "
                           "Rename them instead if the name is wrong.",
                       "candidate_has_votes");
      }
      db.prepare("DELETE FROM candidates WHERE id = ?").run({candidate_id});
    });
  });
  res.status = 204;
}

}  // namespace

void add_race_routes(Router& router) {
  const std::string race = R"(/api/tallyvane/campaigns/([^/]+)/races/([^/]+))";
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/races)", "campaign.read",
                  list_races);
  router.campaign(Method::Put, race, "agents.manage", update_race);
  router.campaign(Method::Get, race + "/candidates", "campaign.read", list_candidates);
  // Which members may change the ballot is decided per request (see is_staff).
  router.campaign(Method::Post, race + "/candidates", kAnyMember, add_candidate);
  router.campaign(Method::Put, race + "/candidates/([^/]+)", kAnyMember, update_candidate);
  router.campaign(Method::Delete, race + "/candidates/([^/]+)", kAnyMember, remove_candidate);
}

}  // namespace tallyvane::routes
