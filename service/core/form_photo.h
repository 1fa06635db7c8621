// Phone-camera photos of polling-station result forms, drawn from the figures
// a submission carries. The same content always gives the same bytes; the
// seed decides how the sheet lies in the frame, the lighting and the
// handwriting, so every form looks like a different photo of a different
// sheet filled in by a different hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyvane::core {

struct FormPhotoCandidate {
  std::string name;
  std::string party;
  int64_t votes = 0;
};

struct FormPhotoContent {
  std::string station_name, station_code, county, constituency, ward, presiding_officer;
  std::vector<FormPhotoCandidate> candidates;  // in ballot order
  int64_t registered_voters = 0, total_votes_cast = 0, valid_votes = 0, rejected_ballots = 0,
          disputed_ballots = 0;
  uint64_t seed = 0;  // decides rotation, shading and the handwriting's jitter
  // The form's number and the race it reports ("34A", "President").
  std::string form_code = "34A";
  std::string race_label = "President";
};

// A figure's box on the photo: fractions 0..1 of the image's width and
// height, top-left origin. On the rotated sheet this is the bounding box of
// the box as printed.
struct FormRegion {
  std::string label;
  double x = 0, y = 0, w = 0, h = 0;
};

// Pixel size of every photo: a 12 MP phone camera held upright.
inline constexpr int kFormPhotoWidth = 3000;
inline constexpr int kFormPhotoHeight = 4000;

// A plausible Kenyan name, the same for the same seed: who signs a form when
// the record names nobody.
std::string plausible_name(uint64_t seed);

// Where each figure stands on the photo render_form_photo_jpeg draws for the
// same content: "Votes - {name}" per candidate in ballot order, then
// "Valid votes", "Rejected", "Disputed", "Total votes cast" and
// "Registered voters".
std::vector<FormRegion> form_photo_regions(const FormPhotoContent& content);

// The photo as JPEG bytes (kFormPhotoWidth x kFormPhotoHeight, quality 80).
// Throws std::runtime_error when drawing or encoding fails.
std::string render_form_photo_jpeg(const FormPhotoContent& content);

// JPEG bytes (quality 80) of cairo RGB24 pixels: native-endian 0x00RRGGBB
// words, `stride` bytes a row. Throws std::runtime_error when encoding fails.
std::string encode_rgb24_jpeg(const unsigned char* pixels, int width, int height, int stride);

}  // namespace tallyvane::core
