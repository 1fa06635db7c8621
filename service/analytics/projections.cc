/*
 * Builds the JSON answer of the projections endpoint. campaign_projection loads the campaign and
 * resolves the race, then turns each reported station's candidate votes into one StationVotes
 * entry. It hands these, with a station total and the race's candidates, to project_result.
 * projection_json then renders the figures, and the campaign's closed flag switches the status and
 * disclaimer.
 */
#include "analytics/projections.h"

#include "analytics/area_results.h"
#include "core/timefmt.h"

namespace tallyvane::analytics {

// Every figure is copied unchanged into the answer. Only "level" is fixed to "national", and
// final_count alone picks "final" or "projecting" and which disclaimer text goes out.
nlohmann::json projection_json(const ProjectionFigures& figures, bool final_count, int64_t now_ms) {
  nlohmann::json candidates = nlohmann::json::array();
  for (const auto& c : figures.candidates) {
    candidates.push_back({{"candidate_id", c.candidate_id},
                          {"current_votes", c.current_votes},
                          {"projected_votes", c.projected_votes},
                          {"projected_share_pct", c.projected_share_pct},
                          {"margin_of_error_pct", c.margin_of_error_pct},
                          {"lower_bound_pct", c.lower_bound_pct},
                          {"upper_bound_pct", c.upper_bound_pct}});
  }
  return {
      {"level", "national"},
      {"stations_reported", figures.stations_reported},
      {"stations_total", figures.stations_total},
      {"coverage_pct", figures.coverage_pct},
      {"total_votes_counted", figures.total_votes_counted},
      {"projected_total_votes", figures.projected_total_votes},
      {"confidence_label", figures.confidence_label},
      {"candidates", std::move(candidates)},
      {"status", final_count ? "final" : "projecting"},
      {"generated_at", iso_utc(now_ms)},
      {"disclaimer", final_count ? "The campaign is closed: these are the counted results of every "
                                   "reported station."
                                 : kProjectionDisclaimer}};
}

nlohmann::json campaign_projection(storage::Database::Connection& db,
                                   const std::string& campaign_id, const std::string& race,
                                   int64_t now_ms) {
  const CampaignInfo campaign = campaign_info(db, campaign_id);
  ResultFilter filter;
  filter.race_id = resolve_race(db, campaign_id, race);
  const auto results = station_results(db, campaign_id, filter);
  std::vector<StationVotes> reported;
  reported.reserve(results.size());
  // Only the candidate votes of a result are carried over; nothing else of the station result
  // reaches the projection.
  for (const auto& r : results) reported.push_back({r.candidate_votes});
  // When no race id was resolved, the candidate list stays empty rather than being looked up.
  const auto candidates =
      filter.race_id.empty() ? std::vector<std::string>{} : race_candidates(db, filter.race_id);
  // The station total comes from stations_in_scope with an empty filter, while the reported
  // results were read with the race filter.
  const auto figures = project_result(reported, stations_in_scope(db, campaign_id, {}), candidates);
  // campaign.closed is the only input that decides whether the answer is labelled final.
  return projection_json(figures, campaign.closed, now_ms);
}

}  // namespace tallyvane::analytics
