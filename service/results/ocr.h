// The form reader of the local service. Real forms are photographed and read
// by a machine; here the figures come from what the agent sent and the
// station record, and a small, seeded share of them is misread the way
// machines misread handwriting (a dropped or a swapped digit), so that the
// form's own arithmetic catches it and a reviewer has real work.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tallyvane::results {

struct OcrReading {
  std::string status;  // "completed" or "manual_review"
  double confidence = 0;
  bool validation_passed = true;
  nlohmann::json validation_errors = nlohmann::json::array();
  nlohmann::json extracted_data;  // form figures as read
};

// Share of forms with a misread candidate figure.
inline constexpr double kMisreadShare = 0.07;
// Share of clean forms read with a low confidence (a blurred photo).
inline constexpr double kBlurredShare = 0.05;
// Readings below this confidence go to a person.
inline constexpr double kReviewBelow = 0.8;

// Reads `form` (form figures as written, with `valid_votes` and
// `total_votes_cast` as the form states them). `seed` decides the misreads;
// `has_photo` false means there is nothing to read.
OcrReading read_form(const nlohmann::json& form, uint64_t seed, bool has_photo);

// Checks form figures against the form's arithmetic: candidate votes add up
// to the valid votes, valid plus rejected give the total cast, and the total
// cast does not exceed the registered voters.
nlohmann::json check_form_arithmetic(const nlohmann::json& form);

}  // namespace tallyvane::results
