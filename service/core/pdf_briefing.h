// A printable PDF briefing of a campaign's live figures, drawn with cairo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tallyvane {

struct BriefingShare {
  std::string candidate;
  int64_t votes = 0;
  double share_pct = 0;
};

struct BriefingRow {
  std::string area;
  int64_t stations_reported = 0;
  int64_t stations_total = 0;
  int64_t total_votes = 0;
};

struct Briefing {
  std::string title;
  std::string subtitle;      // campaign name and scope
  std::string generated_at;  // human-readable time
  std::string filters;       // one line describing the filters applied
  std::vector<std::pair<std::string, std::string>> figures;  // label, value
  std::vector<BriefingShare> shares;                         // highest first
  std::vector<BriefingRow> rows;                             // per area at the chosen level
  std::string row_heading;                                   // "County", "Ward", ...
};

// `text` shortened to whole characters followed by "..." so that `measure`
// (its drawn width) is at most `width`; the text itself when it fits. The
// cut is found by bisection, so a long text costs a few dozen measurements.
std::string fit_to_width(const std::string& text, double width,
                         const std::function<double(const std::string&)>& measure);

// The briefing as PDF bytes (A4 pages; the area table continues over as many
// pages as it needs). Throws std::runtime_error when cairo fails.
std::string render_briefing_pdf(const Briefing& briefing);

}  // namespace tallyvane
