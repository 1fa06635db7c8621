/*
 * Gathers what a submission's form photo shows, starting from an OCR result id. One joined query
 * yields the submission's sent form, its race and the station with its ward, constituency and
 * county. The race's candidates follow in ballot order with the votes the form gives them, then
 * any other whole-number entries of the form. Valid and total votes are derived wherever the form
 * omits them. Hashes of the station code and the submission id fix the presiding officer name and
 * the image seed, so repeated calls give the same result.
 */
#include "results/form_photo_content.h"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "core/crypto.h"
#include "results/tallies.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;

// The first 16 hex digits of the SHA-256 digest give 64 bits, parsed as an unsigned number.
uint64_t hash_of(const std::string& text) {
  return std::stoull(crypto::sha256_hex(text).substr(0, 16), nullptr, 16);
}

// Only a JSON integer counts; a string such as "12", or a float, falls back to `otherwise`.
int64_t figure(const json& form, const char* key, int64_t otherwise) {
  auto it = form.find(key);
  return it != form.end() && it->is_number_integer() ? it->get<int64_t>() : otherwise;
}

// Figures the form states on its own lines rather than per candidate.
bool is_form_total(const std::string& key) {
  return key == "valid_votes" || key == "total_votes_cast" || key == "registered_voters";
}

}  // namespace

std::optional<core::FormPhotoContent> find_form_photo_content(storage::Database::Connection& db,
                                                              const std::string& ocr_id) {
  auto row = db.prepare(R"sql(
    SELECT s.id, s.race_id, s.form_data, coalesce(s.photo_url, ''), st.name, st.code, w.name,
           k.name, co.name, st.registered_voters, r.form_code, r.label
    FROM ocr_results o
    JOIN submissions s ON s.id = o.submission_id
    JOIN races r ON r.id = s.race_id
    JOIN stations st ON st.id = s.station_id
    JOIN wards w ON w.id = st.ward_id
    JOIN constituencies k ON k.id = st.constituency_id
    JOIN counties co ON co.id = st.county_id
    WHERE o.id = ?)sql");
  row.bind_all({ocr_id});
  // The photo URL is coalesced to '', so a NULL and an empty URL both count as no photo.
  if (!row.step() || row.text_at(3).empty()) return std::nullopt;

  core::FormPhotoContent content;
  const std::string submission_id = row.text_at(0);
  const std::string race_id = row.text_at(1);
  json form = json::parse(row.text_at(2), nullptr, false);
  if (!form.is_object()) form = json::object();
  content.station_name = row.text_at(4);
  content.station_code = row.text_at(5);
  content.ward = row.text_at(6);
  content.constituency = row.text_at(7);
  content.county = row.text_at(8);
  content.form_code = row.text_at(10);
  content.race_label = row.text_at(11);
  // A registered figure written on the form wins over the station's record.
  content.registered_voters = figure(form, "registered_voters", row.int_at(9));

  // The ballot in its order, then any other name the agent wrote down.
  std::set<std::string> listed;
  auto candidates = db.prepare(
      "SELECT name, coalesce(party, '') FROM candidates WHERE race_id = ? ORDER BY sort_order, id");
  candidates.bind_all({race_id});
  while (candidates.step()) {
    const std::string name = candidates.text_at(0);
    // A name listed twice on the ballot is shown once, with its first party.
    if (!listed.insert(name).second) continue;
    content.candidates.push_back({name, candidates.text_at(1), figure(form, name.c_str(), 0)});
  }
  // The remaining integer entries are appended without a party. nlohmann::json keeps object keys
  // sorted, so they follow alphabetical order.
  for (auto it = form.begin(); it != form.end(); ++it) {
    if (is_ballot_key(it.key()) || is_form_total(it.key()) || listed.count(it.key()) != 0 ||
        !it->is_number_integer()) {
      continue;
    }
    content.candidates.push_back({it.key(), "", it->get<int64_t>()});
  }

  // Valid and total as the presiding officer adds them up, unless the form
  // states them.
  int64_t valid = 0;
  // Example: candidates with 120 and 80 and no valid_votes key give valid 200. With
  // rejected_ballots 5 and no total_votes_cast, the total becomes 205.
  for (const auto& candidate : content.candidates) valid += candidate.votes;
  content.valid_votes = figure(form, "valid_votes", valid);
  // rejected_ballots is preferred, then the short key "rejected", then 0.
  content.rejected_ballots = figure(form, "rejected_ballots", figure(form, "rejected", 0));
  content.disputed_ballots = figure(form, "disputed_ballots", 0);
  content.total_votes_cast =
      figure(form, "total_votes_cast", content.valid_votes + content.rejected_ballots);

  // Nobody records the presiding officer; the same station has the same one.
  content.presiding_officer = core::plausible_name(hash_of("presiding/" + content.station_code));
  // The seed depends only on the submission id, so the same submission always gets the same image.
  content.seed = hash_of("form-photo/" + submission_id);
  return content;
}

core::FormPhotoContent form_photo_content(storage::Database& db, const std::string& ocr_id) {
  auto content = db.with([&](storage::Database::Connection& conn) {
    return find_form_photo_content(conn, ocr_id);
  });
  if (!content) throw std::out_of_range("no form photo for " + ocr_id);
  return *content;
}

}  // namespace tallyvane::results
