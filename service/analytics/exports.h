// Exports of the live tally: the narrative election report, a CSV of the
// filtered rows and a PDF briefing, all from the same filtered figures.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analytics/area_results.h"
#include "core/projection.h"
#include "storage/database.h"

namespace tallyvane::analytics {

struct ExportFilter {
  Level level = Level::County;
  std::set<int64_t> county_ids;
  std::optional<int64_t> since_ms, until_ms;
  std::vector<std::string> candidates;  // empty: every candidate of the race
  std::string race_id;
};

// Reads level, area_id, since, until, candidates and race from the query
// parameters. A value the service does not know (a level, a county, a
// candidate of the race, a race of the campaign, a time) throws ApiError 400
// naming it; nothing is ever answered as an empty export.
ExportFilter parse_export_filter(storage::Database::Connection& db, const std::string& campaign_id,
                                 const std::map<std::string, std::string>& query);

struct ExportFigures {
  CampaignInfo campaign;
  ExportFilter filter;
  std::vector<std::string> candidates;  // the columns shown, in ballot order
  std::vector<AreaRow> rows;
  int64_t stations_reported = 0, stations_total = 0, total_votes = 0;
  std::map<std::string, int64_t> candidate_votes;  // of the shown candidates
  ProjectionFigures projection;
  int64_t unresolved_alerts = 0, critical_alerts = 0, pending_conflicts = 0;
};

ExportFigures export_figures(storage::Database::Connection& db, const std::string& campaign_id,
                             const ExportFilter& filter);

// {title, campaign_id, generated_at, sections: [{title, body}]}.
nlohmann::json election_report(const ExportFigures& figures, int64_t now_ms);
std::string export_csv(const ExportFigures& figures);
std::string export_pdf(const ExportFigures& figures, int64_t now_ms);

// "tallyvane-<campaign>-<level>-<YYYYMMDD-HHMM>.<extension>", safe as a file name.
std::string export_file_name(const std::string& campaign_id, Level level,
                             const std::string& extension, int64_t now_ms);

// A text cell of a CSV file: quoted when it holds a comma, quote or line
// break; text a spreadsheet would run as a formula gets a leading apostrophe.
std::string csv_cell(const std::string& text);

}  // namespace tallyvane::analytics
