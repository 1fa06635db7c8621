/*
 * Renders a briefing as an A4 PDF with cairo and writes the bytes into a string through a stream
 * callback. render_briefing_pdf draws from top to bottom with a running y: a title block,
 * two-column key figures, a bar chart of up to twelve candidates, and an area table that breaks
 * onto new pages. Page wraps the cairo context, and its font call sets face, size and colour
 * together. fit_to_width trims labels using Page's measurement under the current font.
 */
#include "core/pdf_briefing.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/numbers.h"

namespace tallyvane {

namespace {

// In points, 595.28 less two 48-point margins leaves 499.28 for content.
constexpr double kPageWidth = 595.28;  // A4 in points
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 48;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;

// Eight distinguishable bar colours for the shares chart.
constexpr double kBarColours[][3] = {{0.16, 0.47, 0.84}, {0.92, 0.41, 0.20}, {0.11, 0.69, 0.48},
                                     {0.93, 0.63, 0.00}, {0.91, 0.48, 0.64}, {0.00, 0.51, 0.00},
                                     {0.29, 0.23, 0.65}, {0.89, 0.29, 0.28}};

// This is cairo's stream callback. The closure is the string that render_briefing_pdf returns, so
// every chunk of PDF output is appended to it.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string fit_to_width(const std::string& text, double width,
                         const std::function<double(const std::string&)>& measure) {
  // Text that fits is returned whole, and empty text is never compared against an ellipsis.
  if (text.empty() || measure(text) <= width) return text;
  // Where each whole character starts.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes that are not UTF-8 continuation bytes start a character, so a cut never splits a
    // multibyte character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  const auto shortened = [&](size_t kept) {
    return text.substr(0, kept < starts.size() ? starts[kept] : text.size()) + "...";
  };
  // The most whole characters that still fit with the ellipsis.
  size_t low = 0, high = starts.size() - 1;
  while (low < high) {
    // Rounding up makes low move on each fitting step, so the loop ends. For 10 characters, the
    // first probe keeps 5.
    const size_t middle = (low + high + 1) / 2;
    if (measure(shortened(middle)) <= width) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return shortened(low);
}

namespace {

class Page {
 public:
  explicit Page(cairo_t* cr) : cr_(cr) {}

  // This also sets the source colour, so text drawn after rule or box needs a new font call to get
  // its grey back.
  void font(double size, bool bold, double grey = 0.1) {
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_set_source_rgb(cr_, grey, grey, grey);
  }

  void text(double x, double y, const std::string& value) {
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, value.c_str());
  }

  void text_right(double right, double y, const std::string& value) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, value.c_str(), &extents);
    // Right-aligns by moving left by the advance width in the current font.
    text(right - extents.x_advance, y, value);
  }

  // Shortens `value` with "..." until it fits `width`.
  std::string fit(const std::string& value, double width) {
    // Measures with whatever font was last selected, so call it after font().
    return fit_to_width(value, width, [this](const std::string& text) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, text.c_str(), &extents);
      return extents.x_advance;
    });
  }

  void rule(double y, double grey = 0.85) {
    cairo_set_source_rgb(cr_, grey, grey, grey);
    cairo_set_line_width(cr_, 0.75);
    cairo_move_to(cr_, kMargin, y);
    cairo_line_to(cr_, kPageWidth - kMargin, y);
    cairo_stroke(cr_);
  }

  void box(double x, double y, double w, double h, const double rgb[3]) {
    cairo_set_source_rgb(cr_, rgb[0], rgb[1], rgb[2]);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }

  void next_page() { cairo_show_page(cr_); }

 private:
  cairo_t* cr_;
};

}  // namespace

std::string render_briefing_pdf(const Briefing& b) {
  std::string bytes;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kPageWidth, kPageHeight),
      cairo_surface_destroy);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, b.title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Tallyvane");
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()),
                                                             cairo_destroy);
  cairo_t* cr = context.get();
  Page page(cr);

  // Title block.
  double y = kMargin + 18;
  page.font(20, true);
  page.text(kMargin, y, page.fit(b.title, kContentWidth));
  y += 20;
  page.font(11, false, 0.35);
  page.text(kMargin, y, page.fit(b.subtitle, kContentWidth));
  y += 15;
  page.text(kMargin, y, "Generated " + b.generated_at);
  y += 15;
  page.text(kMargin, y, page.fit(b.filters, kContentWidth));
  y += 12;
  page.rule(y, 0.6);
  y += 26;

  // Key figures, two columns.
  page.font(13, true);
  page.text(kMargin, y, "Key figures");
  y += 20;
  for (size_t i = 0; i < b.figures.size(); ++i) {
    const double x = kMargin + (i % 2) * (kContentWidth / 2);
    page.font(9, false, 0.4);
    page.text(x, y, b.figures[i].first);
    page.font(14, true);
    page.text(x, y + 17, b.figures[i].second);
    // y moves down after each right-hand figure or after a lone last figure, so three figures take
    // two 38-point rows.
    if (i % 2 == 1 || i + 1 == b.figures.size()) y += 38;
  }
  y += 10;

  // Shares chart: one horizontal bar per candidate, scaled to the leader.
  page.font(13, true);
  page.text(kMargin, y, "Candidate shares");
  y += 18;
  if (b.shares.empty()) {
    page.font(10, false, 0.4);
    page.text(kMargin, y, "No candidate votes have been reported for these filters.");
    y += 20;
  } else {
    const double label_width = 120;
    const double value_width = 150;
    const double bar_space = kContentWidth - label_width - value_width;
    double top = 0;
    for (const auto& s : b.shares) top = std::max(top, s.share_pct);
    // At most twelve bars are drawn, and the colours repeat after eight.
    for (size_t i = 0; i < b.shares.size() && i < 12; ++i) {
      const auto& s = b.shares[i];
      page.font(10, true);
      page.text(kMargin, y + 11, page.fit(s.candidate, label_width - 8));
      // Bar length is relative to the leader. bar_space is 229.28, so a 20% share against a 40%
      // leader draws 114.64 points.
      const double width = top > 0 ? bar_space * s.share_pct / top : 0;
      // Bars are at least one point wide, so zero shares stay visible.
      page.box(kMargin + label_width, y + 1, std::max(width, 1.0), 13, kBarColours[i % 8]);
      page.font(10, false, 0.2);
      page.text_right(kPageWidth - kMargin, y + 11,
                      grouped(s.votes) + " votes  " + percent(s.share_pct));
      y += 21;
    }
  }
  y += 14;

  // Area table, continued over further pages.
  auto heading = [&]() {
    page.font(9, true, 0.35);
    page.text(kMargin, y, b.row_heading);
    page.text_right(kMargin + kContentWidth * 0.72, y, "Stations reported");
    page.text_right(kPageWidth - kMargin, y, "Total votes");
    y += 6;
    page.rule(y, 0.6);
    y += 14;
  };
  page.font(13, true);
  page.text(kMargin, y, "By " + b.row_heading);
  y += 18;
  if (b.rows.empty()) {
    page.font(10, false, 0.4);
    page.text(kMargin, y, "No areas match these filters.");
  } else {
    heading();
    for (const auto& row : b.rows) {
      // The check runs before each row is drawn, so a new page begins once y passes 793.89, and
      // the column heading is repeated there.
      if (y > kPageHeight - kMargin) {
        page.next_page();
        y = kMargin + 10;
        heading();
      }
      page.font(9.5, false, 0.15);
      page.text(kMargin, y, page.fit(row.area, kContentWidth * 0.5));
      page.text_right(kMargin + kContentWidth * 0.72, y,
                      grouped(row.stations_reported) + " / " + grouped(row.stations_total));
      page.text_right(kPageWidth - kMargin, y, grouped(row.total_votes));
      y += 15;
    }
  }
  // Emits the last page.
  page.next_page();

  // Releasing the context first and then finishing the surface flushes the rest of the PDF into
  // bytes through append_bytes, before the status check and the return.
  context.reset();
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("the briefing could not be drawn");
  }
  return bytes;
}

}  // namespace tallyvane
