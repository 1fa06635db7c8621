// Time to draw and encode one 12 MP form photo, beside the time to encode a
// blank surface of the same size in the same run (the encoder's share).
// With a path argument the last photo is also written there.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/form_photo.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the vector by value so sorting leaves the caller's order alone; values must not be empty,
// and with the five runs here index 5 / 2 = 2 is the true middle, while an even count would give
// the upper of the two middle values.
double median_ms(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every run draws the same station, candidates and tallies, so only the seed differs between
// photos.
tallyvane::core::FormPhotoContent sample(uint64_t seed) {
  tallyvane::core::FormPhotoContent c;
  c.station_name = "Kilimani Primary School";
  c.station_code = "047275140203";
  c.county = "Nairobi";
  c.constituency = "Dagoretti North";
  c.ward = "Kilimani";
  c.presiding_officer = "Grace Wanjiru";
  const char* const names[] = {"Amina Odhiambo", "Peter Kariuki", "Joseph Barasa", "Mary Chebet",
                               "Daniel Mutua",   "Esther Nekesa", "Paul Korir",    "Ruth Atieno"};
  // These tallies add 481 to valid_votes, so total_votes_cast ends up 6 above valid_votes.
  const int64_t votes[] = {211, 187, 38, 19, 12, 7, 5, 2};
  for (size_t i = 0; i < std::size(names); ++i) {
    // Even indices get one party and odd indices the other, so the eight candidates alternate.
    c.candidates.push_back({names[i], i % 2 == 0 ? "Umoja Party" : "Maendeleo Alliance", votes[i]});
    c.valid_votes += votes[i];
  }
  c.rejected_ballots = 6;
  c.total_votes_cast = c.valid_votes + c.rejected_ballots;
  c.registered_voters = 702;
  c.seed = seed;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRuns = 5;
  std::vector<double> photo_ms, blank_ms;
  std::string photo;
  size_t blank_size = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    // Seeds 1000 to 1004 give each run its own photo; only the last run's JPEG is kept for
    // printing and writing.
    photo = tallyvane::core::render_form_photo_jpeg(sample(1000 + run));
    photo_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

    // The blank surface has the photo's exact size and is filled with a single colour before the
    // clock starts, so its time is the encoder alone.
    cairo_surface_t* blank = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, tallyvane::core::kFormPhotoWidth, tallyvane::core::kFormPhotoHeight);
    cairo_t* cr = cairo_create(blank);
    cairo_set_source_rgb(cr, 0.96, 0.95, 0.91);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushing makes cairo finish its pending drawing before the raw pixel memory is read
    // directly.
    cairo_surface_flush(blank);
    start = Clock::now();
    // The stride is passed because cairo rows can be padded past width times four bytes.
    blank_size = tallyvane::core::encode_rgb24_jpeg(
                     cairo_image_surface_get_data(blank), tallyvane::core::kFormPhotoWidth,
                     tallyvane::core::kFormPhotoHeight, cairo_image_surface_get_stride(blank))
                     .size();
    blank_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    cairo_surface_destroy(blank);
  }
  std::printf("form photo %dx%d, median of %d runs\n", tallyvane::core::kFormPhotoWidth,
              tallyvane::core::kFormPhotoHeight, kRuns);
  std::printf("  draw + shade + encode one form: %8.1f ms  (%zu bytes)\n", median_ms(photo_ms),
              photo.size());
  std::printf("  encode a blank surface:         %8.1f ms  (%zu bytes)\n", median_ms(blank_ms),
              blank_size);
  // The optional first argument is the output path, and the file is written in binary mode.
  if (argc > 1) {
    std::ofstream(argv[1], std::ios::binary) << photo;
    std::printf("  last photo written to %s\n", argv[1]);
  }
  return 0;
}
