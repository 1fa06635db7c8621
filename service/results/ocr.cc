/*
 * Builds a reading of a submitted form without a real scan. `read_form` copies the figures as sent
 * and, using draws from a Prng built from `seed`, may misread one candidate's votes by dropping a
 * digit or swapping two neighbouring ones. It then runs `check_form_arithmetic` over the copy. A
 * failed check or a blurred-photo draw puts the confidence below `kReviewBelow`. The status is
 * "completed" only when the checks pass and the confidence reaches that threshold.
 */
#include "results/ocr.h"

#include <cmath>
#include <string>

#include "core/prng.h"

namespace tallyvane::results {

namespace {

using nlohmann::json;

json finding(const char* field, const char* code, std::string message) {
  return {{"field", field}, {"code", code}, {"message", std::move(message)}};
}

// Inserts a comma every three digits from the right: "1234567" gets one at index 4 and then at
// index 1, giving "1,234,567"; the sign is put back afterwards.
std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return n < 0 ? "-" + digits : digits;
}

// A dropped digit (428 -> 48) or two neighbouring digits swapped (428 -> 248);
// the same number when it has too few digits to misread.
int64_t misread(int64_t votes, seed::Prng& rng) {
  std::string digits = std::to_string(votes);
  // One digit cannot be dropped or swapped, so 0 to 9 come back unchanged.
  if (digits.size() < 2) return votes;
  if (rng.chance(0.5)) {
    // Any position may go, including the first, so 105 can become 5 (from "05"), 15 or 10.
    digits.erase(static_cast<size_t>(rng.between(0, static_cast<int64_t>(digits.size()) - 1)), 1);
  } else {
    // Swap a pair of different neighbouring digits when there is one.
    for (size_t tries = 0; tries < digits.size(); ++tries) {
      // Only pairs are picked, so the index stops one short of the end; the loop allows as many
      // attempts as there are digits, and a number like 444 may come back unchanged.
      size_t at = static_cast<size_t>(rng.between(0, static_cast<int64_t>(digits.size()) - 2));
      if (digits[at] != digits[at + 1]) {
        std::swap(digits[at], digits[at + 1]);
        break;
      }
    }
  }
  // Leading zeros made by the drop or the swap vanish here: "015" parses as 15.
  return std::stoll(digits);
}

// Rounds to two decimals for display and comparison: 0.8649 becomes 0.86.
double round2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

// Each mismatch adds one finding with field, code and a message; all five figures are read with
// `at`, so a missing member throws instead of being treated as zero.
json check_form_arithmetic(const json& form) {
  json findings = json::array();
  int64_t candidate_sum = 0;
  for (const auto& row : form.at("candidate_votes")) candidate_sum += row.at("votes").get<int64_t>();
  const int64_t valid = form.at("valid_votes").get<int64_t>();
  const int64_t rejected = form.at("rejected_ballots").get<int64_t>();
  const int64_t cast = form.at("total_votes_cast").get<int64_t>();
  const int64_t registered = form.at("registered_voters").get<int64_t>();
  if (candidate_sum != valid) {
    findings.push_back(finding("valid_votes", "sum_mismatch",
                               "Candidate votes add up to " + grouped(candidate_sum) +
                                   " but the form gives " + grouped(valid) + " valid votes."));
  }
  if (valid + rejected != cast) {
    findings.push_back(finding("total_votes_cast", "total_mismatch",
                               "Valid votes and rejected ballots add up to " +
                                   grouped(valid + rejected) + " but the form gives " +
                                   grouped(cast) + " votes cast."));
  }
  // A registered count of 0 means unknown, so the upper limit is skipped.
  if (registered > 0 && cast > registered) {
    findings.push_back(finding("total_votes_cast", "exceeds_registered",
                               "Votes cast (" + grouped(cast) + ") exceed the " +
                                   grouped(registered) + " registered voters."));
  }
  return findings;
}

OcrReading read_form(const json& form, uint64_t seed, bool has_photo) {
  seed::Prng rng(seed);
  OcrReading reading;
  reading.extracted_data = form;
  // With no photo, nothing is misread or checked; the extracted data is the form exactly as sent.
  if (!has_photo) {
    reading.status = "manual_review";
    reading.confidence = 0;
    reading.validation_passed = false;
    reading.validation_errors.push_back(
        finding("photo", "photo_missing", "No photo of the form was sent; enter the figures."));
    return reading;
  }

  json& rows = reading.extracted_data["candidate_votes"];
  // The chance is drawn before the emptiness test, so the number of draws used does not depend on
  // whether the form has candidate rows.
  const bool misread_one = rng.chance(kMisreadShare) && !rows.empty();
  if (misread_one) {
    json& row = rows[static_cast<size_t>(rng.between(0, static_cast<int64_t>(rows.size()) - 1))];
    row["votes"] = misread(row.at("votes").get<int64_t>(), rng);
  }
  reading.validation_errors = check_form_arithmetic(reading.extracted_data);
  reading.validation_passed = reading.validation_errors.empty();

  // The three bands decide the status: failed arithmetic gives at most 0.74 and a blurred clean
  // form at most 0.79, both below 0.8 and so sent to review; only clean, unblurred forms land at
  // 0.86 or higher and complete.
  if (!reading.validation_passed) {
    reading.confidence = round2(rng.uniform(0.45, 0.74));
  } else if (rng.chance(kBlurredShare)) {
    reading.confidence = round2(rng.uniform(0.6, 0.79));
  } else {
    reading.confidence = round2(rng.uniform(0.86, 0.99));
  }
  reading.status = reading.validation_passed && reading.confidence >= kReviewBelow
                       ? "completed"
                       : "manual_review";
  return reading;
}

}  // namespace tallyvane::results
