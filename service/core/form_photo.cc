/*
 * Renders a photo-like JPEG of a filled-in polling-station result sheet and reports where its
 * figure boxes fall in that image. layout_of fixes every position on the sheet in millimetres, and
 * placement_of maps the sheet into the pixel frame with a seeded scale, tilt and offset.
 * draw_scene then paints the table, a shadow and the paper, and draw_sheet prints the form and
 * fills it in by Hand. shade adds light and noise straight on the pixels, and encode_rgb24_jpeg
 * compresses them. form_photo_regions calls the same layout_of and placement_of, so its boxes
 * agree with the drawing; each concern draws from its own Prng stream, so one part's draws never
 * shift another's.
 */
#include "core/form_photo.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/prng.h"

namespace tallyvane::core {

namespace {

using seed::Prng;

constexpr double kPi = 3.14159265358979323846;
// The sheet is A4, laid out in millimetres.
constexpr double kPaperW = 210.0, kPaperH = 297.0;
constexpr double kLeft = 14.0;
// The figure boxes: the right-hand column, blank paper to their right.
constexpr double kBoxX = 140.0, kBoxW = 42.0;
// Each totals row is 10 mm tall; its box is inset 1.5 mm top and bottom, leaving a 7 mm box.
constexpr double kTotalsRowH = 10.0;
constexpr int kJpegQuality = 80;

// Independent streams of one seed, so that where the sheet lies does not
// depend on how much ink was drawn before.
constexpr uint64_t kPlacementStream = 0x51a7e0f1c3d2b4a5ULL;
constexpr uint64_t kInkStream = 0x2c6b9e3f8a1d7054ULL;
constexpr uint64_t kLightStream = 0x7f3a1c9e5b2d8046ULL;

// A rectangle in sheet millimetres, with y growing downwards.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

struct LabelledBox {
  std::string printed;  // the printed line beside the box
  // Also picks the bold totals rows in draw_sheet, which compares it against two of these strings.
  std::string region;   // its label in form_photo_regions
  int64_t value = 0;
  Box box;
};

// Where everything stands on the sheet, in millimetres.
struct Layout {
  double candidates_head = 76;
  double rows_top = 81;
  double row_h = 12;
  std::vector<LabelledBox> candidate_boxes;
  double totals_top = 0;
  std::vector<LabelledBox> total_boxes;
  double declaration_top = 0;
  double agents_top = 0;
};

// Row height is 12 mm until the candidates would overrun 92 mm. For 10 candidates it is 9.2, with
// a gap of min(3, 2.76) = 2.76 and a box 6.44 tall. Every later section is stacked below the rows,
// so with 4 candidates the totals start at 81 + 48 + 5 = 134.
Layout layout_of(const FormPhotoContent& content) {
  Layout layout;
  // With no candidates, one empty row's height is still reserved, so the totals never touch the
  // header.
  const size_t n = std::max<size_t>(content.candidates.size(), 1);
  layout.row_h = std::min(12.0, 92.0 / static_cast<double>(n));
  const double gap = std::min(3.0, layout.row_h * 0.3);
  for (size_t i = 0; i < content.candidates.size(); ++i) {
    const double top = layout.rows_top + static_cast<double>(i) * layout.row_h;
    layout.candidate_boxes.push_back({content.candidates[i].name,
                                      "Votes - " + content.candidates[i].name,
                                      content.candidates[i].votes,
                                      {kBoxX, top + gap / 2, kBoxW, layout.row_h - gap}});
  }
  // Uses n rather than the candidate count, so an empty list still leaves the reserved row.
  layout.totals_top = layout.rows_top + static_cast<double>(n) * layout.row_h + 5;
  const std::pair<const char*, const char*> totals[] = {
      {"Total number of valid votes", "Valid votes"},
      {"Number of rejected ballot papers", "Rejected"},
      {"Number of disputed votes", "Disputed"},
      {"Total votes cast", "Total votes cast"},
      {"Number of registered voters", "Registered voters"},
  };
  // Indexed in step with `totals`; both arrays must keep the same order and length.
  const int64_t values[] = {content.valid_votes, content.rejected_ballots,
                            content.disputed_ballots, content.total_votes_cast,
                            content.registered_voters};
  for (size_t i = 0; i < std::size(totals); ++i) {
    const double top = layout.totals_top + static_cast<double>(i) * kTotalsRowH;
    layout.total_boxes.push_back(
        {totals[i].first, totals[i].second, values[i], {kBoxX, top + 1.5, kBoxW, kTotalsRowH - 3}});
  }
  // Five totals rows (50 mm) plus 6 mm of space, then 26 mm for the declaration before the agents.
  layout.declaration_top = layout.totals_top + 5 * kTotalsRowH + 6;
  layout.agents_top = layout.declaration_top + 26;
  return layout;
}

// How the sheet lies in the frame: sheet millimetres to image pixels.
struct Placement {
  double scale = 1;     // pixels per millimetre
  double angle = 0;     // radians, clockwise on screen
  double cx = 0, cy = 0;  // where the sheet's centre lands

  // Applies in closed form the same translate, rotate, scale and translate that apply() installs
  // on cairo, so a point computed here lands where the drawing put it. The two must change
  // together.
  std::pair<double, double> to_image(double x, double y) const {
    const double dx = (x - kPaperW / 2) * scale, dy = (y - kPaperH / 2) * scale;
    const double c = std::cos(angle), s = std::sin(angle);
    return {cx + c * dx - s * dy, cy + s * dx + c * dy};
  }
  void apply(cairo_t* cr) const {
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -kPaperW / 2, -kPaperH / 2);
  }
};

// Scale makes the sheet 86 to 91.5% of the frame height, about 11.6 px/mm at the low end. The
// centre moves by at most 60% of the room left around the rotated sheet's bounding box, so the
// sheet stays inside the frame. At angle 0 and 11.58 px/mm the sheet is 2432 px wide, giving
// slack_x = 284 and a shift of at most ±170 px.
Placement placement_of(const FormPhotoContent& content) {
  Prng rng(content.seed ^ kPlacementStream);
  Placement p;
  // The draws must stay in this order; reordering them moves every sheet and its regions.
  p.scale = kFormPhotoHeight * rng.uniform(0.86, 0.915) / kPaperH;
  p.angle = rng.uniform(-2.0, 2.0) * kPi / 180.0;
  const double c = std::abs(std::cos(p.angle)), s = std::abs(std::sin(p.angle));
  const double bound_w = (kPaperW * c + kPaperH * s) * p.scale;
  const double bound_h = (kPaperW * s + kPaperH * c) * p.scale;
  const double slack_x = std::max(0.0, kFormPhotoWidth - bound_w) / 2;
  const double slack_y = std::max(0.0, kFormPhotoHeight - bound_h) / 2;
  p.cx = kFormPhotoWidth / 2.0 + rng.uniform(-0.6, 0.6) * slack_x;
  p.cy = kFormPhotoHeight / 2.0 + rng.uniform(-0.6, 0.6) * slack_y;
  return p;
}

// Maps all four corners because the sheet is rotated, then takes their bounding box. Values are
// clamped to 0..1 before w and h are taken, so a box partly outside the frame shrinks instead of
// spilling over.
FormRegion region_of(const Placement& placement, const LabelledBox& item) {
  double min_x = 1e18, min_y = 1e18, max_x = -1e18, max_y = -1e18;
  const Box& b = item.box;
  for (auto [x, y] : {std::pair{b.x, b.y}, std::pair{b.x + b.w, b.y}, std::pair{b.x, b.y + b.h},
                      std::pair{b.x + b.w, b.y + b.h}}) {
    auto [ix, iy] = placement.to_image(x, y);
    min_x = std::min(min_x, ix);
    max_x = std::max(max_x, ix);
    min_y = std::min(min_y, iy);
    max_y = std::max(max_y, iy);
  }
  auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
  const double x0 = clamp01(min_x / kFormPhotoWidth), x1 = clamp01(max_x / kFormPhotoWidth);
  const double y0 = clamp01(min_y / kFormPhotoHeight), y1 = clamp01(max_y / kFormPhotoHeight);
  return {item.region, x0, y0, x1 - x0, y1 - y0};
}

// ---- Handwriting -----------------------------------------------------------

struct Point {
  double x, y;
};
using Stroke = std::vector<Point>;

// Pen strokes of the digits in a cell 0.6 wide and 1 high (y down). A point
// given twice is a corner.
const std::array<std::vector<Stroke>, 10>& digit_strokes() {
  static const std::array<std::vector<Stroke>, 10> kDigits = {{
      {{{0.32, 0.0}, {0.1, 0.14}, {0.03, 0.5}, {0.1, 0.86}, {0.3, 1.0}, {0.5, 0.86}, {0.57, 0.5},
        {0.5, 0.13}, {0.3, 0.0}, {0.2, 0.06}}},
      {{{0.12, 0.22}, {0.34, 0.0}, {0.34, 0.0}, {0.31, 1.0}}},
      {{{0.05, 0.24}, {0.2, 0.03}, {0.42, 0.02}, {0.55, 0.2}, {0.48, 0.45}, {0.25, 0.7},
        {0.04, 0.97}, {0.04, 0.97}, {0.58, 0.96}}},
      {{{0.06, 0.12}, {0.3, 0.0}, {0.52, 0.12}, {0.48, 0.36}, {0.24, 0.47}, {0.24, 0.47},
        {0.5, 0.57}, {0.57, 0.78}, {0.42, 0.96}, {0.2, 1.0}, {0.03, 0.87}}},
      {{{0.42, 0.0}, {0.42, 0.0}, {0.03, 0.68}, {0.03, 0.68}, {0.6, 0.68}},
       {{0.46, 0.32}, {0.44, 1.0}}},
      {{{0.14, 0.02}, {0.14, 0.02}, {0.09, 0.45}, {0.09, 0.45}, {0.3, 0.38}, {0.52, 0.5},
        {0.56, 0.76}, {0.42, 0.96}, {0.2, 1.0}, {0.03, 0.88}},
       {{0.14, 0.02}, {0.56, 0.0}}},
      {{{0.48, 0.02}, {0.26, 0.2}, {0.08, 0.55}, {0.1, 0.86}, {0.3, 1.0}, {0.5, 0.88},
        {0.53, 0.66}, {0.35, 0.52}, {0.15, 0.58}, {0.08, 0.72}}},
      {{{0.03, 0.04}, {0.03, 0.04}, {0.58, 0.02}, {0.58, 0.02}, {0.36, 0.45}, {0.22, 1.0}}},
      {{{0.5, 0.15}, {0.3, 0.0}, {0.1, 0.14}, {0.16, 0.38}, {0.46, 0.6}, {0.55, 0.82},
        {0.3, 1.0}, {0.05, 0.8}, {0.16, 0.6}, {0.45, 0.38}, {0.5, 0.15}}},
      {{{0.52, 0.3}, {0.34, 0.45}, {0.12, 0.4}, {0.08, 0.18}, {0.3, 0.0}, {0.52, 0.12},
        {0.55, 0.35}, {0.5, 0.7}, {0.4, 1.0}}},
  }};
  return kDigits;
}

// A smooth pen line through `points` (Catmull-Rom as cubic Béziers).
void smooth_path(cairo_t* cr, const std::vector<Point>& points) {
  // Each stroke starts a fresh subpath, so strokes are not joined to one another.
  if (points.empty()) return;
  cairo_move_to(cr, points[0].x, points[0].y);
  // A lone point becomes a 0.01-long segment, so the round cap in pen() still leaves a dot.
  if (points.size() == 1) {
    cairo_line_to(cr, points[0].x + 0.01, points[0].y);
    return;
  }
  // Each segment p1 to p2 is a cubic whose control points follow the neighbours' direction (p2 -
  // p0 and p3 - p1, divided by 6). At the ends the missing neighbour is the end point itself.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Point& p0 = points[i == 0 ? 0 : i - 1];
    const Point& p1 = points[i];
    const Point& p2 = points[i + 1];
    const Point& p3 = points[std::min(points.size() - 1, i + 2)];
    cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                   p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
  }
}

struct Ink {
  double r, g, b;
};

// Holds a reference to the caller's Prng, and the constructor draws slant and pressure from it.
// Creating the Hand at a different point in the caller's draws changes the whole handwriting.
// Slant and pressure stay fixed for every figure, text and signature it makes.
class Hand {
 public:
  Hand(cairo_t* cr, Prng& rng, Ink ink)
      : cr_(cr), rng_(rng), ink_(ink), slant_(rng.uniform(0.08, 0.3)),
        pressure_(rng.uniform(0.85, 1.15)) {}

  // Writes `value` inside `box`, figures a little uneven, as a person fills in
  // a box; right-aligned with a varying margin.
  void figure(int64_t value, const Box& box) {
    // Negative values are written as 0.
    const std::string digits = std::to_string(std::max<int64_t>(0, value));
    double height = box.h * rng_.uniform(0.56, 0.7);
    double advance = height * 0.72;
    const double room = box.w * 0.86;
    // When the digits would overrun 86% of the box, the advance shrinks and the height follows. In
    // a 42 x 7 totals box, a height of 4.41 gives an advance of 3.18, so 12 digits need 38.1 mm
    // against 36.12 of room. The advance becomes 3.01 and the height 4.18.
    if (advance * static_cast<double>(digits.size()) > room) {
      advance = room / static_cast<double>(digits.size());
      height = std::min(height, advance / 0.72);
    }
    // Right-aligned: the right edge less a 5 to 10% margin, less the whole run of advances.
    double x = box.x + box.w - box.w * rng_.uniform(0.05, 0.1) -
               advance * static_cast<double>(digits.size());
    // Bottom of the digits, set so they sit vertically centred in the box, then nudged by up to 5%
    // of its height.
    const double base = box.y + (box.h + height) / 2 + box.h * rng_.uniform(-0.05, 0.05);
    const double drift = rng_.uniform(-0.04, 0.04) * height;  // the line climbs or sinks
    for (size_t i = 0; i < digits.size(); ++i) {
      const double h = height * rng_.uniform(0.9, 1.1);
      digit(digits[i] - '0', x + rng_.uniform(-0.05, 0.05) * height,
            base + drift * static_cast<double>(i) + rng_.uniform(-0.06, 0.06) * height, h,
            slant_ + rng_.uniform(-0.08, 0.08), rng_.uniform(-0.06, 0.06));
      x += advance * rng_.uniform(0.92, 1.08);
    }
  }

  // One digit: `x`, `baseline` its bottom-left, `height` tall.
  void digit(int d, double x, double baseline, double height, double slant, double turn) {
    // Transforms act on a point in reverse order. The cell is shifted up one unit so its bottom
    // sits at y = 0 and scaled to the height. The shear x - slant*y then leans the tops right, the
    // whole is turned by `turn`, and it is placed at (x, baseline).
    cairo_save(cr_);
    cairo_translate(cr_, x, baseline);
    cairo_rotate(cr_, turn);
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, -slant, 1, 0, 0);
    cairo_transform(cr_, &shear);
    cairo_scale(cr_, height, height);
    cairo_translate(cr_, 0, -1);
    for (const Stroke& stroke : digit_strokes()[static_cast<size_t>(d)]) {
      std::vector<Point> wobbly;
      for (const Point& p : stroke) {
        wobbly.push_back({p.x + rng_.uniform(-0.025, 0.025), p.y + rng_.uniform(-0.02, 0.02)});
      }
      smooth_path(cr_, wobbly);
    }
    // The path is kept in device space, so restoring before pen() gives a line of even width.
    // Stroking under the scaled, sheared matrix would distort the pen instead.
    cairo_restore(cr_);
    pen(height * 0.085);
  }

  // Handwritten text starting at `x` on `baseline`, letters a little uneven.
  void text(const std::string& value, double x, double baseline, double size, double max_w) {
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_text_extents_t whole;
    cairo_set_font_size(cr_, size);
    cairo_text_extents(cr_, value.c_str(), &whole);
    // Shrinks to fit using the whole string at the base size. The per-letter jitter of ±8% can
    // still push the result a little past max_w.
    if (whole.x_advance > max_w) size *= max_w / whole.x_advance;
    cairo_set_source_rgba(cr_, ink_.r, ink_.g, ink_.b, 0.92 * pressure_);
    const double drift = rng_.uniform(-0.02, 0.02) * size;
    size_t i = 0;
    int n = 0;
    while (i < value.size()) {
      // One UTF-8 character.
      size_t len = 1;
      // Only the lead byte decides the length. A stray continuation byte is taken as one byte, and
      // substr stops at the string's end.
      const auto lead = static_cast<unsigned char>(value[i]);
      if (lead >= 0xf0) len = 4;
      else if (lead >= 0xe0) len = 3;
      else if (lead >= 0xc0) len = 2;
      const std::string ch = value.substr(i, len);
      i += len;
      const double s = size * rng_.uniform(0.92, 1.08);
      cairo_set_font_size(cr_, s);
      cairo_text_extents_t ext;
      cairo_text_extents(cr_, ch.c_str(), &ext);
      cairo_save(cr_);
      // The baseline climbs or sinks by `drift` with each letter, plus its own bounce.
      cairo_translate(cr_, x, baseline + drift * n + rng_.uniform(-0.06, 0.06) * size);
      cairo_rotate(cr_, rng_.uniform(-0.05, 0.05));
      cairo_matrix_t shear;
      cairo_matrix_init(&shear, 1, 0, -(slant_ + rng_.uniform(-0.05, 0.05)), 1, 0, 0);
      cairo_transform(cr_, &shear);
      cairo_move_to(cr_, 0, 0);
      cairo_show_text(cr_, ch.c_str());
      cairo_restore(cr_);
      x += ext.x_advance * rng_.uniform(0.96, 1.04);
      ++n;
    }
  }

  // A signature: loops and a flourish along `width`.
  void signature(double x, double baseline, double width, double height) {
    std::vector<Point> points;
    // Even points sit just below the baseline and odd ones rise 40 to 100% of the height, so the
    // 2*loops+1 points zigzag across 80% of the width. One last point then flicks up towards the
    // right end.
    const int loops = static_cast<int>(rng_.between(5, 9));
    for (int i = 0; i <= loops * 2; ++i) {
      const double t = static_cast<double>(i) / (loops * 2);
      const double up = (i % 2 == 0 ? 0.1 : -rng_.uniform(0.4, 1.0)) * height;
      points.push_back({x + t * width * 0.8 + rng_.uniform(-0.04, 0.04) * width,
                        baseline + up + rng_.uniform(-0.1, 0.1) * height});
    }
    points.push_back({x + width * rng_.uniform(0.85, 1.0), baseline - height * rng_.uniform(0.3, 0.8)});
    smooth_path(cr_, points);
    pen(height * 0.07);
    // The stroke under it.
    cairo_move_to(cr_, x + width * 0.1, baseline + height * 0.25);
    cairo_curve_to(cr_, x + width * 0.4, baseline + height * 0.35, x + width * 0.7,
                   baseline + height * 0.15, x + width * 0.95, baseline + height * 0.3);
    pen(height * 0.06);
  }

 private:
  // Strokes and clears the current path. Every path built since the last stroke takes this ink,
  // width and alpha.
  void pen(double width) {
    cairo_set_source_rgba(cr_, ink_.r, ink_.g, ink_.b, 0.9 * pressure_);
    cairo_set_line_width(cr_, width * pressure_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }

  cairo_t* cr_;
  Prng& rng_;
  Ink ink_;
  double slant_;
  double pressure_;
};

// ---- Print -------------------------------------------------------------------

void font(cairo_t* cr, double size, bool bold, bool serif = false) {
  // Also sets the dark print colour, so each print() after it uses that colour until something
  // else changes the source.
  cairo_select_font_face(cr, serif ? "DejaVu Serif" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
}

// Printed text shrunk to `max_w` when longer.
void print(cairo_t* cr, const std::string& text, double x, double y, double max_w = 1e9) {
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_save(cr);
  cairo_move_to(cr, x, y);
  if (ext.x_advance > max_w) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_matrix_t m;
    cairo_get_font_matrix(cr, &m);
    cairo_matrix_scale(&m, max_w / ext.x_advance, 1);
    cairo_set_font_matrix(cr, &m);
  }
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

void print_centred(cairo_t* cr, const std::string& text, double cx, double y) {
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_move_to(cr, cx - ext.x_advance / 2, y);
  cairo_show_text(cr, text.c_str());
}

void rule(cairo_t* cr, double x0, double y0, double x1, double y1, double width = 0.25,
          bool dotted = false) {
  cairo_save(cr);
  if (dotted) {
    const double dash[] = {0.5, 0.9};
    cairo_set_dash(cr, dash, 2, 0);
  }
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.22);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void frame(cairo_t* cr, const Box& b) {
  cairo_set_source_rgb(cr, 0.18, 0.18, 0.2);
  cairo_set_line_width(cr, 0.35);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_stroke(cr);
}

// ASCII letters only; other bytes, including UTF-8 sequences, pass through unchanged.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The commission's seal at the top left: rings and a star.
void emblem(cairo_t* cr, double cx, double cy, double r) {
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.17);
  cairo_set_line_width(cr, 0.5);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.25);
  cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * kPi);
  cairo_stroke(cr);
  // Ten vertices 36° apart, starting straight up, alternating between radius 0.55r and 0.22r, make
  // a five-pointed star.
  for (int i = 0; i < 10; ++i) {
    const double a = -kPi / 2 + i * kPi / 5;
    const double rr = i % 2 == 0 ? r * 0.55 : r * 0.22;
    if (i == 0) cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    else cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The presiding officer's rubber stamp, in violet, pressed unevenly.
void stamp(cairo_t* cr, Prng& rng, double cx, double cy, const std::string& station_code) {
  // Rotated up to ±0.35 rad, about 20°, and drawn at 45 to 65% opacity.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, rng.uniform(-0.35, 0.35));
  const double alpha = rng.uniform(0.45, 0.65);
  cairo_set_source_rgba(cr, 0.36, 0.22, 0.55, alpha);
  cairo_set_line_width(cr, 0.7);
  cairo_arc(cr, 0, 0, 12, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 0.35);
  cairo_arc(cr, 0, 0, 10.5, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 2.6);
  print_centred(cr, "IEBC", 0, -4.5);
  cairo_set_font_size(cr, 1.9);
  print_centred(cr, "PRESIDING OFFICER", 0, -0.5);
  print_centred(cr, "POLLING STATION", 0, 2.6);
  cairo_set_font_size(cr, 1.7);
  print_centred(cr, station_code, 0, 6.2);
  cairo_restore(cr);
}

const char* const kGivenNames[] = {"Grace",  "Peter", "Mary",   "John",    "Faith",  "Joseph",
                                   "Esther", "David", "Mercy",  "Samuel",  "Lucy",   "James",
                                   "Agnes",  "Daniel", "Ruth",  "Paul",    "Hellen", "Collins",
                                   "Janet",  "Brian", "Halima", "Ibrahim", "Purity", "Dennis"};
const char* const kFamilyNames[] = {
    "Wanjiru", "Otieno", "Achieng", "Kamau",    "Mwangi", "Njeri",  "Kiprono", "Chebet",
    "Mutua",   "Wambui", "Omondi",  "Akinyi",   "Kiptoo", "Nyambura", "Mohamed", "Wafula",
    "Nekesa",  "Ochieng", "Kariuki", "Jepkosgei", "Musyoka", "Barasa", "Atieno", "Korir"};

// ---- Drawing the sheet ----------------------------------------------------------

void draw_sheet(cairo_t* cr, const FormPhotoContent& content, const Layout& layout) {
  // All handwriting and stamp jitter comes from this stream in drawing order. Adding or moving a
  // draw changes every later mark on the sheet.
  Prng rng(content.seed ^ kInkStream);
  // Ballpoint blue, or now and then black.
  const Ink ink = rng.chance(0.8) ? Ink{0.07, 0.13, rng.uniform(0.42, 0.55)}
                                  : Ink{0.08, 0.08, 0.1};
  // Draws slant and pressure from rng right after the ink choice.
  Hand hand(cr, rng, ink);
  // Right edge of the figure boxes, where most rules and handwriting stop.
  const double right = kBoxX + kBoxW;

  // Heading.
  emblem(cr, 24, 21, 8.5);
  font(cr, 4.2, true, true);
  print_centred(cr, "INDEPENDENT ELECTORAL AND", 110, 15);
  print_centred(cr, "BOUNDARIES COMMISSION", 110, 20.5);
  font(cr, 3.4, true);
  print_centred(cr, "ELECTION OF " + upper(content.race_label), 110, 27);
  font(cr, 2.8, false);
  print_centred(cr, "DECLARATION OF RESULTS AT THE POLLING STATION", 110, 32);
  font(cr, 4.4, true);
  print(cr, "FORM " + content.form_code, 166, 17);
  frame(cr, {163, 10, 35, 10});
  // The whole sheet is drawn in millimetres; draw_scene has already installed the placement.
  rule(cr, kLeft, 36, right + 16, 36, 0.5);

  // The station, filled in by hand on dotted lines.
  const std::pair<const char*, const std::string*> fields[] = {
      {"County", &content.county},
      {"Constituency", &content.constituency},
      {"County Assembly Ward", &content.ward},
      {"Polling Station Name", &content.station_name},
      {"Polling Station Code", &content.station_code},
  };
  // Five fields, 6.4 mm apart, from y = 44 down to about 70.
  double y = 44;
  for (const auto& [label, value] : fields) {
    font(cr, 2.9, false);
    print(cr, std::string(label) + ":", kLeft, y);
    rule(cr, 58, y + 0.8, right, y + 0.8, 0.3, true);
    // Starts 60 to 64 mm from the left and is kept within right - 64 mm, so even the latest start
    // ends at the box column's edge.
    hand.text(*value, 60 + rng.uniform(0, 4), y - 0.3, 4.2, right - 64);
    y += 6.4;
  }

  // Candidates and their votes.
  font(cr, 2.7, true);
  print(cr, "NAME OF CANDIDATE", kLeft, layout.candidates_head);
  print(cr, "POLITICAL PARTY", 84, layout.candidates_head);
  print(cr, "VOTES (IN FIGURES)", kBoxX, layout.candidates_head);
  rule(cr, kLeft, layout.rows_top - 1, right, layout.rows_top - 1, 0.4);
  // content.candidates is indexed in step with candidate_boxes; both come from the same content,
  // so they are the same length.
  for (size_t i = 0; i < layout.candidate_boxes.size(); ++i) {
    const LabelledBox& item = layout.candidate_boxes[i];
    // The printed baseline is 68% of the way down the box, close to the handwritten figure's line.
    const double text_y = item.box.y + item.box.h * 0.68;
    font(cr, std::min(3.2, layout.row_h * 0.32), false);
    print(cr, std::to_string(i + 1) + ".", kLeft, text_y);
    print(cr, upper(item.printed), kLeft + 6, text_y, 84 - kLeft - 8);
    print(cr, upper(content.candidates[i].party), 84, text_y, kBoxX - 84 - 4);
    rule(cr, kLeft, item.box.y + item.box.h + 1.2, kBoxX - 2, item.box.y + item.box.h + 1.2, 0.15);
    frame(cr, item.box);
    hand.figure(item.value, item.box);
  }

  // Totals.
  rule(cr, kLeft, layout.totals_top - 2, right, layout.totals_top - 2, 0.4);
  for (const LabelledBox& item : layout.total_boxes) {
    // Bold is chosen by the region label, so renaming either label drops its bold.
    font(cr, 3.0, item.region == "Total votes cast" || item.region == "Valid votes");
    print(cr, item.printed, kLeft, item.box.y + item.box.h * 0.68, kBoxX - kLeft - 4);
    frame(cr, item.box);
    hand.figure(item.value, item.box);
  }

  // Declaration by the presiding officer.
  double d = layout.declaration_top;
  font(cr, 2.5, false);
  print(cr, "I certify that the results above are the true results of the count at", kLeft, d);
  print(cr, "this polling station, announced in the presence of the agents below.", kLeft, d + 3.6);
  font(cr, 2.9, false);
  print(cr, "Presiding Officer:", kLeft, d + 11);
  rule(cr, 46, d + 11.8, 120, d + 11.8, 0.3, true);
  hand.text(content.presiding_officer, 48, d + 10.7, 4.0, 70);
  font(cr, 2.9, false);
  print(cr, "Signature:", kLeft, d + 19);
  rule(cr, 46, d + 19.8, 100, d + 19.8, 0.3, true);
  hand.signature(50, d + 18.6, 36, 5.5);
  // The stamp sits 146 to 156 mm across and between 1 mm above and 2 mm below d + 12, overlapping
  // the box column.
  stamp(cr, rng, 150 + rng.uniform(-4, 6), d + 12 + rng.uniform(-1, 2), content.station_code);

  // The candidates' agents who were present.
  const double a = layout.agents_top;
  font(cr, 2.7, true);
  print(cr, "AGENTS PRESENT", kLeft, a);
  print(cr, "PARTY", 84, a);
  print(cr, "SIGNATURE", 130, a);
  rule(cr, kLeft, a + 1.2, right, a + 1.2, 0.4);
  // At most three agents' rows, one for each of the first three candidates' parties.
  const size_t agents = std::min<size_t>(3, content.candidates.size());
  for (size_t i = 0; i < agents; ++i) {
    const double row = a + 8 + static_cast<double>(i) * 7.2;
    rule(cr, kLeft, row + 0.8, right, row + 0.8, 0.15);
    // Picks from the same name lists as plausible_name but from this drawing stream, so these
    // names are not the ones plausible_name gives.
    const std::string name = std::string(kGivenNames[rng.between(0, std::size(kGivenNames) - 1)]) +
                             " " + kFamilyNames[rng.between(0, std::size(kFamilyNames) - 1)];
    hand.text(name, kLeft + 1, row, 3.6, 64);
    font(cr, 2.6, false);
    print(cr, upper(content.candidates[i].party), 84, row, 42);
    // About 15% of agents' rows are left unsigned.
    if (rng.chance(0.85)) hand.signature(132, row, 30, 4.5);
  }
}

// ---- The photo around it --------------------------------------------------------

void draw_scene(cairo_t* cr, const FormPhotoContent& content) {
  // Placement comes from its own stream here and in form_photo_regions, so both get the same sheet
  // position.
  Prng rng(content.seed ^ kLightStream);
  const Placement placement = placement_of(content);

  // The table under the sheet.
  // The table under the sheet (the shading adds its light and shadow).
  const double wood = rng.uniform(0.24, 0.36);
  // The warm colour comes from scaling one random level: red at 115%, green 90%, blue 66%.
  cairo_set_source_rgb(cr, wood * 1.15, wood * 0.9, wood * 0.66);
  cairo_paint(cr);

  // A soft shadow, only where it shows: the ring around the sheet.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  // Four passes with rings growing 0.9 mm each, offset down and right. Alpha 0.09 builds up where
  // they overlap, so the shadow is darkest near the sheet's edge.
  for (int i = 4; i >= 1; --i) {
    cairo_save(cr);
    placement.apply(cr);
    const double grow = i * 0.9;
    cairo_rectangle(cr, -grow + 1.2, -grow + 1.6, kPaperW + 2 * grow, kPaperH + 2 * grow);
    cairo_rectangle(cr, 0.5, 0.5, kPaperW - 1, kPaperH - 1);
    // The paths were built under the placement and are kept in device space, so filling after
    // restore still lands on the sheet.
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.09);
    cairo_fill(cr);
  }
  // Set back to cairo's default before the sheet is drawn, so the fills of the star and glyphs are
  // not done even-odd.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_save(cr);
  placement.apply(cr);
  const double tint = rng.uniform(0.0, 0.04);
  cairo_set_source_rgb(cr, 0.97 - tint * 0.3, 0.96 - tint * 0.5, 0.92 - tint);
  cairo_rectangle(cr, 0, 0, kPaperW, kPaperH);
  cairo_fill(cr);
  draw_sheet(cr, content, layout_of(content));
  cairo_restore(cr);
}

// Uneven light (a bright spot fading to the edges, one side darker) and
// sensor noise, over every pixel in one pass. The light is a sum of a row
// term and a column term, so each pixel costs a few integer operations.
void shade(unsigned char* data, int stride, uint64_t seed) {
  // XORed with an extra constant so its draws do not match draw_scene's stream, which starts from
  // seed ^ kLightStream.
  Prng rng(seed ^ kLightStream ^ 0x9e3779b97f4a7c15ULL);
  const double spot_x = rng.uniform(0.25, 0.75), spot_y = rng.uniform(0.2, 0.7);
  const double falloff = rng.uniform(0.35, 0.6);
  const double tilt_x = rng.uniform(-0.12, 0.12), tilt_y = rng.uniform(-0.12, 0.12);
  const double level = rng.uniform(0.98, 1.06);
  // A warm cast: blue a little lower than red (in 1/256).
  const double cast_b = rng.uniform(0.9, 0.97);
  // Blue is scaled by cast_b and green by the average of 1 and cast_b, both in 1/256. For cast_b =
  // 0.9 that gives 230 and 243.
  const int cast_b256 = static_cast<int>(cast_b * 256), cast_g256 = static_cast<int>((1 + cast_b) * 128);
  // 65536 noise values from -4 to +4. Each row starts at a random offset and wraps by masking with
  // 0xffff, so rows do not repeat each other.
  std::array<int8_t, 1 << 16> noise{};
  for (auto& n : noise) n = static_cast<int8_t>(static_cast<int>(rng.next() % 9) - 4);

  // Column term in 1/256: the horizontal tilt minus falloff times the squared distance from the
  // spot. It is computed once and added to each row's term.
  std::vector<int> column(kFormPhotoWidth);
  for (int x = 0; x < kFormPhotoWidth; ++x) {
    const double fx = static_cast<double>(x) / kFormPhotoWidth - spot_x;
    column[static_cast<size_t>(x)] =
        static_cast<int>((tilt_x * (static_cast<double>(x) / kFormPhotoWidth - 0.5) - falloff * fx * fx) * 256);
  }
  auto clamp255 = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  for (int y = 0; y < kFormPhotoHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    const double fy = static_cast<double>(y) / kFormPhotoHeight - spot_y;
    // With zero tilts and level 1.0, the row through the spot gives 256, so a pixel under the spot
    // keeps its value. A pixel half the width away, with falloff 0.5, loses 0.125 * 256 = 32 from
    // the column term.
    const int row_light = static_cast<int>(
        (level + tilt_y * (static_cast<double>(y) / kFormPhotoHeight - 0.5) - falloff * fy * fy) * 256);
    // Each row draws once from rng, so the draws per image depend only on its height.
    size_t n = static_cast<size_t>(rng.next());
    for (int x = 0; x < kFormPhotoWidth; ++x) {
      const int k = row_light + column[static_cast<size_t>(x)];
      const int jitter = noise[n++ & 0xffff];
      // Cairo RGB24 pixels are native-endian 0x00RRGGBB words, which gives the shifts used here.
      // The top byte is written back as zero.
      const uint32_t p = row[x];
      const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff),
                b = static_cast<int>(p & 0xff);
      const int r2 = clamp255(((r * k) >> 8) + jitter);
      // Two scale factors in 1/256 each, hence the shift by 16. For 255 * 272 * 256 the product is
      // near 17.8 million, well within int.
      const int g2 = clamp255(((g * k * cast_g256) >> 16) + jitter);
      const int b2 = clamp255(((b * k * cast_b256) >> 16) + jitter);
      row[x] = (static_cast<uint32_t>(r2) << 16) | (static_cast<uint32_t>(g2) << 8) |
               static_cast<uint32_t>(b2);
    }
  }
}

// ---- JPEG ----------------------------------------------------------------------

struct JpegJob {
  // Must stay the first member: jpeg_failed gets a pointer to `errors` and casts it back to the
  // whole JpegJob.
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// Replaces libjpeg's default error exit, which would end the process, with a jump back to the
// setjmp in encode_rgb24_jpeg.
[[noreturn]] void jpeg_failed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegJob*>(info->err)->jump, 1);
}

}  // namespace

std::string encode_rgb24_jpeg(const unsigned char* pixels, int width, int height, int stride) {
  JpegJob job;
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = jpeg_failed;
  // Entered again by any libjpeg error after this point. It tears down the compressor and frees
  // the buffer that jpeg_mem_dest may have allocated, then reports with an exception.
  if (setjmp(job.jump)) {
    jpeg_destroy_compress(&info);
    std::free(job.buffer);
    throw std::runtime_error("the form photo could not be encoded");
  }
  jpeg_create_compress(&info);
  // libjpeg allocates and grows the output buffer itself, and the caller frees it with std::free
  // on both paths.
  jpeg_mem_dest(&info, &job.buffer, &job.size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  // Four bytes a pixel, with the padding byte ignored. On little-endian hosts a 0x00RRGGBB word
  // lies in memory as B, G, R, X; on big-endian hosts as X, R, G, B.
  info.input_components = 4;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  info.in_color_space = JCS_EXT_BGRX;
#else
  info.in_color_space = JCS_EXT_XRGB;
#endif
  jpeg_set_defaults(&info);
  // TRUE limits the quantisation tables to baseline-compatible values.
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg takes non-const rows, but compression only reads them.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<ptrdiff_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(job.buffer), job.size);
  std::free(job.buffer);
  return out;
}

// Two draws from a fresh Prng on the raw seed, so the same seed always gives the same name.
std::string plausible_name(uint64_t seed) {
  Prng rng(seed);
  return std::string(kGivenNames[rng.between(0, std::size(kGivenNames) - 1)]) + " " +
         kFamilyNames[rng.between(0, std::size(kFamilyNames) - 1)];
}

// Candidate boxes first in ballot order, then the five totals, in the order layout_of builds them.
std::vector<FormRegion> form_photo_regions(const FormPhotoContent& content) {
  const Layout layout = layout_of(content);
  const Placement placement = placement_of(content);
  std::vector<FormRegion> regions;
  for (const LabelledBox& item : layout.candidate_boxes) regions.push_back(region_of(placement, item));
  for (const LabelledBox& item : layout.total_boxes) regions.push_back(region_of(placement, item));
  return regions;
}

std::string render_form_photo_jpeg(const FormPhotoContent& content) {
  using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
  // RGB24 is the pixel format that shade and encode_rgb24_jpeg expect.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kFormPhotoWidth, kFormPhotoHeight),
                  cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("no memory for the form photo");
  }
  {
    Context cr(cairo_create(surface.get()), cairo_destroy);
    draw_scene(cr.get(), content);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error(std::string("the form photo could not be drawn: ") +
                               cairo_status_to_string(cairo_status(cr.get())));
    }
  }
  // Cairo must finish pending drawing before the pixel data is read or changed directly.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Runs on the raw pixels after drawing, so the light and noise fall over the table, the shadow
  // and the sheet alike.
  shade(data, stride, content.seed);
  // Tells cairo its pixels changed outside it, in case the surface is used again.
  cairo_surface_mark_dirty(surface.get());
  return encode_rgb24_jpeg(data, kFormPhotoWidth, kFormPhotoHeight, stride);
}

}  // namespace tallyvane::core
