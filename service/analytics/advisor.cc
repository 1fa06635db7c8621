/*
 * Builds a campaign's advisor insights from three checks on its first race and its alerts:
 * counties whose reporting coverage lags the national rate, the number of unresolved critical or
 * emergency alerts, and counties where unresolved alerts cluster. Each insight is a JSON object
 * with an id, type, severity, title, description, area fields and a metric with its value. All of
 * them share one creation time. The list is ordered by severity, keeps each check's own order
 * among equal severities, and is returned with its count and generation time.
 */
#include "analytics/advisor.h"

#include <algorithm>
#include <cstdio>

#include "analytics/area_results.h"
#include "core/timefmt.h"

namespace tallyvane::analytics {

namespace {

// Formats a percentage with one decimal and a percent sign, so 42.857 becomes "42.9%".
std::string one_decimal_percent(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f%%", value);
  return buffer;
}

// Ranks severities for sorting, from emergency at 0 to warning at 2. Any other text ranks 3, after
// warnings.
int severity_rank(const std::string& severity) {
  if (severity == "emergency") return 0;
  if (severity == "critical") return 1;
  if (severity == "warning") return 2;
  return 3;
}

}  // namespace

nlohmann::json advisor_insights(storage::Database::Connection& db, const std::string& campaign_id,
                                int64_t now_ms) {
  nlohmann::json insights = nlohmann::json::array();
  const std::string created = iso_utc(now_ms);
  // An empty request picks the campaign's first race. If the campaign has no race, station_results
  // returns nothing, so no county has reported and no county trails.
  const std::string race = resolve_race(db, campaign_id, "");

  // Coverage gaps: counties well behind the national reporting figure.
  ResultFilter filter;
  filter.race_id = race;
  const auto results = station_results(db, campaign_id, filter);
  const auto counties = area_rows(db, campaign_id, Level::County, {}, results);
  int64_t reported = 0, total = 0;
  for (const auto& county : counties) {
    reported += county.stations_reported;
    total += county.stations_total;
  }
  // National coverage is pooled over stations rather than averaged across counties: 300 of 1000
  // stations gives 30.0 whatever the county sizes.
  const double national = total > 0 ? 100.0 * static_cast<double>(reported) / total : 0.0;
  std::vector<std::pair<double, const AreaRow*>> trailing;
  for (const auto& county : counties) {
    // Counties with no stations are skipped. A lone county is never compared, because the national
    // figure would just be its own.
    if (county.stations_total == 0 || counties.size() < 2) continue;
    const double coverage =
        100.0 * static_cast<double>(county.stations_reported) / county.stations_total;
    // If nothing has reported anywhere, no county trails. With 60% nationally and a 15-point gap,
    // a county at 45.0% or less trails.
    if (reported > 0 && coverage <= national - kCoverageGapPoints)
      trailing.emplace_back(coverage, &county);
  }
  // Ascending coverage puts the worst counties first, so the loop below keeps the three furthest
  // behind.
  std::sort(trailing.begin(), trailing.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < trailing.size() && i < 3; ++i) {
    const auto& [coverage, county] = trailing[i];
    // A county below half the national rate is critical: at 60% nationally, 29% is critical and
    // 40% is a warning.
    insights.push_back(
        {{"id", "coverage-gap-" + std::to_string(county->area_id)},
         {"type", "coverage_gap"},
         {"severity", coverage < national / 2 ? "critical" : "warning"},
         {"title", "Coverage is trailing in " + county->area_name},
         {"description",
          std::to_string(county->stations_reported) + " of " +
              std::to_string(county->stations_total) + " stations have reported, against " +
              one_decimal_percent(national) +
              " nationally. Dispatch a supervisor to the remaining high-volume stations."},
         {"area_level", "county"},
         {"area_id", county->area_id},
         {"area_name", county->area_name},
         {"metric", "stations_reported"},
         {"value", one_decimal_percent(coverage)},
         {"created_at", created}});
  }

  // Unresolved critical alerts.
  auto critical = db.prepare(
      "SELECT count(*) FROM anomaly_alerts WHERE campaign_id = ? AND resolved = 0 "
      "AND severity IN ('critical', 'emergency')");
  // count(*) with no GROUP BY always yields exactly one row, so the single step's result is not
  // checked.
  critical.bind_all({campaign_id});
  critical.step();
  const int64_t open_critical = critical.int_at(0);
  if (open_critical > 0) {
    insights.push_back(
        {{"id", "critical-alerts"},
         {"type", "critical_alerts"},
         {"severity", "critical"},
         {"title", open_critical == 1
                       ? std::string("One unresolved critical alert")
                       : std::to_string(open_critical) + " unresolved critical alerts"},
         {"description", "Review the flagged stations before publishing regional summaries."},
         {"area_level", "national"},
         {"area_id", 0},
         {"metric", "unresolved_critical"},
         {"value", std::to_string(open_critical)},
         {"created_at", created}});
  }

  // Clusters: several unresolved alerts in one county.
  auto clusters = db.prepare(
      "SELECT s.county_id, co.name, count(*), "
      "sum(CASE WHEN a.severity IN ('critical', 'emergency') THEN 1 ELSE 0 END) "
      "FROM anomaly_alerts a JOIN stations s ON s.id = a.station_id JOIN counties co ON co.id = "
      "s.county_id "
      "WHERE a.campaign_id = ? AND a.resolved = 0 GROUP BY s.county_id HAVING count(*) >= ? "
      "ORDER BY count(*) DESC, co.name LIMIT 3");
  // Columns are county id, county name, open alert count and critical-or-emergency count. Counties
  // with at least kAlertClusterSize open alerts qualify, busiest first, at most three. A cluster
  // is critical when any of its alerts is critical or emergency.
  clusters.bind_all({campaign_id, int64_t{kAlertClusterSize}});
  while (clusters.step()) {
    const int64_t count = clusters.int_at(2);
    const std::string name = clusters.text_at(1);
    insights.push_back(
        {{"id", "anomaly-cluster-" + std::to_string(clusters.int_at(0))},
         {"type", "anomaly_cluster"},
         {"severity", clusters.int_at(3) > 0 ? "critical" : "warning"},
         {"title", std::to_string(count) + " open alerts cluster in " + name},
         {"description",
          "Several stations in one county were flagged. Check whether one polling centre or "
          "one agent team is behind them before accepting the county's figures."},
         {"area_level", "county"},
         {"area_id", clusters.int_at(0)},
         {"area_name", name},
         {"metric", "unresolved_alerts"},
         {"value", std::to_string(count)},
         {"created_at", created}});
  }

  // stable_sort keeps each check's order among equal severities, so the coverage gaps stay
  // worst-first within their rank.
  std::stable_sort(insights.begin(), insights.end(),
                   [](const nlohmann::json& a, const nlohmann::json& b) {
                     return severity_rank(a["severity"].get<std::string>()) <
                            severity_rank(b["severity"].get<std::string>());
                   });
  // The count is read before insights is moved into the result.
  const size_t count = insights.size();
  return {{"insights", std::move(insights)}, {"count", count}, {"generated_at", created}};
}

}  // namespace tallyvane::analytics
