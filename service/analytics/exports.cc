/*
 * Turns query parameters into an export filter, gathers the filtered figures, and renders them as
 * a JSON report, a CSV file or a PDF briefing. parse_export_filter checks level, counties, time
 * bounds and candidates against the database. export_figures then trims each station's votes to
 * the chosen candidates and aggregates them into area rows, totals and a projection. It also
 * counts alerts and conflicts under the same county and time bounds. The three renderers only read
 * an ExportFigures, so every output agrees on one set of numbers.
 */
#include "analytics/exports.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/api_error.h"
#include "core/csv.h"
#include "core/numbers.h"
#include "core/pdf_briefing.h"
#include "core/timefmt.h"

namespace tallyvane::analytics {

using nlohmann::json;

namespace {

// Splits on commas, trims spaces at both ends and drops empty pieces: " a, ,b " gives "a" and "b".
// A piece made only of spaces is cleared by the first erase, and the second then erases from
// position 0.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) {
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// A total of zero or less gives 0 rather than dividing by zero.
double share_of(int64_t part, int64_t total) {
  return total > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(total) : 0.0;
}

std::string capitalised(const std::string& text) {
  std::string out = text;
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// "2027-08-10 14:05 EAT": reports read in the election's own time zone.
std::string nairobi_time(int64_t ms) {
  const std::string iso = iso_utc(ms + 3 * 3600 * 1000);
  return iso.substr(0, 10) + " " + iso.substr(11, 5) + " EAT";
}

// Lists only the filters that are set, for example "Ward aggregation, 2 counties, candidates A,
// B".
std::string filter_summary(const ExportFigures& f) {
  std::string text = capitalised(level_name(f.filter.level)) + " aggregation";
  if (!f.filter.county_ids.empty()) {
    text += ", " + std::to_string(f.filter.county_ids.size()) +
            (f.filter.county_ids.size() == 1 ? " county" : " counties");
  }
  if (f.filter.since_ms) text += ", results from " + nairobi_time(*f.filter.since_ms);
  if (f.filter.until_ms) text += ", results until " + nairobi_time(*f.filter.until_ms);
  if (!f.filter.candidates.empty()) {
    text += ", candidates ";
    for (size_t i = 0; i < f.filter.candidates.size(); ++i)
      text += (i ? ", " : "") + f.filter.candidates[i];
  }
  return text;
}

// Sorts by votes, highest first. The stable sort keeps candidates with equal votes in the order of
// the candidate_votes map.
std::vector<std::pair<std::string, int64_t>> ranked_votes(const ExportFigures& f) {
  std::vector<std::pair<std::string, int64_t>> ranked(f.candidate_votes.begin(),
                                                      f.candidate_votes.end());
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return ranked;
}

}  // namespace

ExportFilter parse_export_filter(storage::Database::Connection& db, const std::string& campaign_id,
                                 const std::map<std::string, std::string>& query) {
  // A missing parameter reads as an empty string, which every check below treats as not given.
  auto param = [&query](const char* name) -> std::string {
    auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
  };
  ExportFilter filter;
  if (const std::string level = param("level"); !level.empty()) {
    auto parsed = parse_level(level);
    if (!parsed) {
      throw ApiError(400,
                     "Unknown level \"" + level + "\". Use county, constituency, ward or station.",
                     "invalid_filter");
    }
    filter.level = *parsed;
  }
  // One prepared statement is re-bound for each county id listed in area_id.
  auto county = db.prepare("SELECT 1 FROM counties WHERE id = ?");
  for (const auto& part : split_commas(param("area_id"))) {
    int64_t id = 0;
    size_t used = 0;
    try {
      // stoll must consume the whole piece: "12x" stops after 2 characters and is rejected. A
      // failed parse sets used to 0, so any non-empty piece fails too.
      id = std::stoll(part, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    county.bind_all({id});
    if (used != part.size() || !county.step()) {
      throw ApiError(400, "Unknown county \"" + part + "\" in area_id.", "invalid_filter");
    }
    filter.county_ids.insert(id);
  }
  for (const char* bound : {"since", "until"}) {
    const std::string text = param(bound);
    if (text.empty()) continue;
    auto ms = parse_iso(text);
    if (!ms)
      throw ApiError(400,
                     std::string("Unreadable time in ") + bound + ": use an ISO 8601 timestamp.",
                     "invalid_filter");
    (std::string(bound) == "since" ? filter.since_ms : filter.until_ms) = *ms;
  }
  // Equal bounds are accepted; only a since time strictly after the until time is rejected.
  if (filter.since_ms && filter.until_ms && *filter.since_ms > *filter.until_ms) {
    throw ApiError(400, "The since time is after the until time.", "invalid_filter");
  }
  filter.race_id = resolve_race(db, campaign_id, param("race"));
  // With no resolved race the known list is empty, so naming any candidate is rejected.
  const auto known =
      filter.race_id.empty() ? std::vector<std::string>{} : race_candidates(db, filter.race_id);
  for (const auto& name : split_commas(param("candidates"))) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw ApiError(400, "Unknown candidate \"" + name + "\" for this race.", "invalid_filter");
    }
    // A repeated name keeps its first position and is not added twice.
    if (std::find(filter.candidates.begin(), filter.candidates.end(), name) ==
        filter.candidates.end()) {
      filter.candidates.push_back(name);
    }
  }
  return filter;
}

ExportFigures export_figures(storage::Database::Connection& db, const std::string& campaign_id,
                             const ExportFilter& filter) {
  ExportFigures f;
  f.campaign = campaign_info(db, campaign_id);
  f.filter = filter;
  const auto all =
      filter.race_id.empty() ? std::vector<std::string>{} : race_candidates(db, filter.race_id);
  // Candidates follow the race's own order, narrowed to the selection; an empty selection keeps
  // them all.
  for (const auto& name : all) {
    if (filter.candidates.empty() || std::find(filter.candidates.begin(), filter.candidates.end(),
                                               name) != filter.candidates.end()) {
      f.candidates.push_back(name);
    }
  }
  ResultFilter results_filter{filter.race_id, filter.county_ids, filter.since_ms, filter.until_ms};
  auto results = station_results(db, campaign_id, results_filter);
  // Only the chosen candidates' votes count in every figure of the export.
  for (auto& r : results) {
    // Votes are trimmed before area_rows runs, so the rows, totals and projection all see only the
    // chosen candidates.
    std::erase_if(r.candidate_votes, [&f](const auto& entry) {
      return std::find(f.candidates.begin(), f.candidates.end(), entry.first) == f.candidates.end();
    });
  }
  f.rows = area_rows(db, campaign_id, filter.level, filter.county_ids, results);
  // The denominator counts every station in the county scope, whether it has reported or not.
  f.stations_total = stations_in_scope(db, campaign_id, filter.county_ids);
  std::vector<StationVotes> reported;
  for (const auto& r : results) {
    reported.push_back({r.candidate_votes});
    for (const auto& [name, votes] : r.candidate_votes) {
      f.candidate_votes[name] += votes;
      f.total_votes += votes;
    }
  }
  // A selected candidate with no votes still gets a zero entry, so the standings and the PDF
  // shares list them.
  for (const auto& name : f.candidates) f.candidate_votes.try_emplace(name, 0);
  // Each station result counts once toward reporting.
  f.stations_reported = static_cast<int64_t>(results.size());
  f.projection = project_result(reported, f.stations_total, f.candidates);

  // Alerts and conflicts of the stations in the filter.
  std::vector<storage::Value> args{campaign_id};
  // One WHERE clause and one argument list serve both queries below, which is why both alias their
  // table as x.
  std::string where = " WHERE x.campaign_id = ?";
  if (!filter.county_ids.empty()) {
    where += " AND s.county_id IN (";
    for (auto it = filter.county_ids.begin(); it != filter.county_ids.end(); ++it) {
      where += it == filter.county_ids.begin() ? "?" : ", ?";
      args.emplace_back(*it);
    }
    where += ")";
  }
  if (filter.since_ms) {
    where += " AND x.created_ms >= ?";
    args.emplace_back(*filter.since_ms);
  }
  if (filter.until_ms) {
    where += " AND x.created_ms <= ?";
    args.emplace_back(*filter.until_ms);
  }
  // The LEFT JOIN keeps alerts with no matching station when there is no county filter. With a
  // county filter those alerts drop out, because their s.county_id is null.
  auto alerts = db.prepare(
      "SELECT count(*), coalesce(sum(CASE WHEN x.severity IN ('critical', 'emergency') THEN 1 ELSE "
      "0 END), 0) "
      "FROM anomaly_alerts x LEFT JOIN stations s ON s.id = x.station_id" +
      where + " AND x.resolved = 0");
  alerts.bind_all(args);
  alerts.step();
  f.unresolved_alerts = alerts.int_at(0);
  f.critical_alerts = alerts.int_at(1);
  // The inner join counts only conflicts whose station row exists.
  auto conflicts =
      db.prepare("SELECT count(*) FROM conflicts x JOIN stations s ON s.id = x.station_id" + where +
                 " AND x.status = 'pending'");
  conflicts.bind_all(args);
  conflicts.step();
  f.pending_conflicts = conflicts.int_at(0);
  return f;
}

json election_report(const ExportFigures& f, int64_t now_ms) {
  json sections = json::array();
  const std::string level = level_name(f.filter.level);
  const double coverage = share_of(f.stations_reported, f.stations_total);
  const auto ranked = ranked_votes(f);

  std::string summary = grouped(f.stations_reported) + " of " + grouped(f.stations_total) +
                        " stations in scope have reported (" + percent(coverage) + ") for " +
                        level + " aggregation. " + grouped(f.total_votes) +
                        " candidate votes are counted.";
  // The lead sentence needs a leader with votes. The margin names the runner-up when there is one:
  // 5,200 against 4,900 gives 300 votes ahead.
  if (!ranked.empty() && ranked.front().second > 0) {
    summary += " " + ranked.front().first + " leads with " +
               percent(share_of(ranked.front().second, f.total_votes));
    if (ranked.size() > 1) {
      summary += ", " + grouped(ranked.front().second - ranked[1].second) + " votes ahead of " +
                 ranked[1].first;
    }
    summary += ".";
  }
  summary += "\nFilters: " + filter_summary(f) + ".";
  sections.push_back({{"title", "Summary"}, {"body", summary}});

  std::string standings;
  for (const auto& [name, votes] : ranked) {
    standings +=
        name + ": " + grouped(votes) + " votes (" + percent(share_of(votes, f.total_votes)) + ")\n";
  }
  // The fallback keeps the string non-empty, so the substr below, which drops the trailing
  // newline, never works on an empty string.
  if (standings.empty()) standings = "No candidate is selected for this report.\n";
  sections.push_back(
      {{"title", "Candidate standings"}, {"body", standings.substr(0, standings.size() - 1)}});

  std::string projection;
  // A closed campaign reports final figures first; otherwise a projection needs at least one
  // reporting station.
  if (f.campaign.closed) {
    projection = "The campaign is closed: the counted figures above are final.";
  } else if (f.projection.stations_reported == 0) {
    projection =
        "No station has reported within these filters yet, so there is nothing to project from.";
  } else {
    projection = "Confidence: " + f.projection.confidence_label + " (" +
                 percent(f.projection.coverage_pct) + " of stations reported).";
    for (const auto& c : f.projection.candidates) {
      projection += "\n" + c.candidate_id + ": projected " + percent(c.projected_share_pct) +
                    " (95% range " + percent(c.lower_bound_pct) + " - " +
                    percent(c.upper_bound_pct) + "), about " + grouped(c.projected_votes) +
                    " votes";
    }
  }
  sections.push_back({{"title", "Projection"}, {"body", projection}});

  std::vector<const AreaRow*> slowest;
  for (const auto& row : f.rows) {
    // No row is kept at station level, since that case is reported as a count instead. Areas
    // without stations are left out so they do not rank as zero coverage.
    if (row.stations_total > 0 && f.filter.level != Level::Station) slowest.push_back(&row);
  }
  // Lowest coverage comes first. The stable sort keeps area_rows order among ties, and only the
  // first five are listed.
  std::stable_sort(slowest.begin(), slowest.end(), [](const AreaRow* a, const AreaRow* b) {
    return share_of(a->stations_reported, a->stations_total) <
           share_of(b->stations_reported, b->stations_total);
  });
  std::string coverage_text;
  if (f.filter.level == Level::Station) {
    coverage_text = grouped(static_cast<int64_t>(f.rows.size())) +
                    " stations have a counted result within these filters.";
  } else if (slowest.empty()) {
    coverage_text = "No " + level + " is in scope for these filters.";
  } else {
    coverage_text = "Lowest reporting by " + level + ":";
    for (size_t i = 0; i < slowest.size() && i < 5; ++i) {
      coverage_text +=
          "\n" + slowest[i]->area_name + ": " + grouped(slowest[i]->stations_reported) + " of " +
          grouped(slowest[i]->stations_total) + " stations (" +
          percent(share_of(slowest[i]->stations_reported, slowest[i]->stations_total)) + ")";
    }
  }
  sections.push_back({{"title", "Reporting coverage"}, {"body", coverage_text}});

  sections.push_back({{"title", "Alerts and conflicts"},
                      {"body", grouped(f.unresolved_alerts) + " anomaly alerts are unresolved (" +
                                   grouped(f.critical_alerts) + " critical or emergency) and " +
                                   grouped(f.pending_conflicts) +
                                   " station conflicts are pending within these filters."}});

  std::string actions;
  if (f.critical_alerts > 0)
    actions += "Resolve the critical anomaly alerts before publishing regional summaries.\n";
  if (f.pending_conflicts > 0)
    actions += "Decide the pending station conflicts so station totals are clean.\n";
  // Supervisor dispatch is suggested when coverage is below 75 percent and the campaign is still
  // open.
  if (coverage < 75 && !f.campaign.closed) {
    actions += "Dispatch supervisors to the lowest-reporting areas listed above.\n";
  }
  if (actions.empty()) actions = "Nothing is blocking a briefing on these figures.\n";
  sections.push_back(
      {{"title", "Priority actions"}, {"body", actions.substr(0, actions.size() - 1)}});

  return {{"title", f.campaign.name + " - Election Report"},
          {"campaign_id", f.campaign.id},
          {"generated_at", iso_utc(now_ms)},
          {"sections", std::move(sections)}};
}

std::string export_csv(const ExportFigures& f) {
  // Candidate columns follow the fixed ones in f.candidates order. Each row writes 0 for a
  // candidate it has no votes for.
  std::vector<std::string> header = {"level",          "area_id",           "area",
                                     "county",         "stations_reported", "stations_total",
                                     "registered_voters", "total_votes",    "turnout_pct"};
  header.insert(header.end(), f.candidates.begin(), f.candidates.end());
  std::string out = csv_line(header);
  for (const auto& row : f.rows) {
    char turnout[32];
    // Turnout is printed to one decimal: 412 votes of 800 registered prints "51.5".
    std::snprintf(turnout, sizeof turnout, "%.1f",
                  share_of(row.total_votes, row.registered_voters));
    std::vector<std::string> fields = {std::string(level_name(f.filter.level)),
                                       std::to_string(row.area_id),
                                       row.area_name,
                                       row.county_name,
                                       std::to_string(row.stations_reported),
                                       std::to_string(row.stations_total),
                                       std::to_string(row.registered_voters),
                                       std::to_string(row.total_votes),
                                       turnout};
    for (const auto& name : f.candidates) {
      auto found = row.candidate_votes.find(name);
      fields.push_back(std::to_string(found == row.candidate_votes.end() ? 0 : found->second));
    }
    out += csv_line(fields);
  }
  return out;
}

std::string export_pdf(const ExportFigures& f, int64_t now_ms) {
  Briefing b;
  b.title = f.campaign.name;
  b.subtitle = "Election briefing - " + f.campaign.scope_name +
               (f.campaign.closed ? " (final count)" : " (live count)");
  b.generated_at = nairobi_time(now_ms);
  b.filters = "Filters: " + filter_summary(f);
  // Once the campaign is closed, the PDF shows "final" instead of a confidence label.
  b.figures = {
      {"Stations reported", grouped(f.stations_reported) + " / " + grouped(f.stations_total)},
      {"Reporting coverage", percent(share_of(f.stations_reported, f.stations_total))},
      {"Candidate votes counted", grouped(f.total_votes)},
      {"Projection confidence", f.campaign.closed ? "final" : f.projection.confidence_label},
      {"Unresolved alerts",
       grouped(f.unresolved_alerts) + " (" + grouped(f.critical_alerts) + " critical)"},
      {"Pending conflicts", grouped(f.pending_conflicts)},
  };
  for (const auto& [name, votes] : ranked_votes(f))
    b.shares.push_back({name, votes, share_of(votes, f.total_votes)});
  for (const auto& row : f.rows)
    b.rows.push_back({row.area_name, row.stations_reported, row.stations_total, row.total_votes});
  b.row_heading = capitalised(level_name(f.filter.level));
  return render_briefing_pdf(b);
}

std::string export_file_name(const std::string& campaign_id, Level level,
                             const std::string& extension, int64_t now_ms) {
  // Any character other than a letter, digit or hyphen becomes an underscore.
  std::string safe;
  for (char c : campaign_id)
    safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  const std::string iso = iso_utc(now_ms);  // 2027-08-10T14:05:00.000Z
  // Picks the year, month and day digits and the hour and minute digits of the UTC ISO text,
  // giving YYYYMMDD-HHMM. Unlike the report times, no time-zone shift is applied.
  const std::string stamp = iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" +
                            iso.substr(11, 2) + iso.substr(14, 2);
  return "tallyvane-" + safe + "-" + level_name(level) + "-" + stamp + "." + extension;
}

}  // namespace tallyvane::analytics
