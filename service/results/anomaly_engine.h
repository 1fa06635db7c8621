// The anomaly engine: statistical checks over counted station results that
// raise anomaly alerts. Each rule has a pure function over plain figures (so
// it can be tested and its figures recomputed from the results an alert
// names) and the engine reads those figures from the database.
//
// Station rules run whenever a station's counted result changes: turnout
// against the register and the ward's previous election, identical figures
// across the streams of one registration centre, and a station far from its
// ward's pattern. Area rules run per county: a coordinated pattern across
// centres, and the first-digit test.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.h"

namespace tallyvane::results {

// What a rule found: the alert to raise, without its place.
struct Finding {
  std::string type;      // alert_type
  std::string severity;  // "critical", "warning", "info"
  std::string title;
  std::string description;
  double confidence = 0;
  nlohmann::json details = nlohmann::json::object();
};

// ---- Turnout ---------------------------------------------------------------

// Turnout at or above this share of registered voters is flagged.
inline constexpr double kTurnoutSpike = 0.95;
// Turnout below this share is flagged as low.
inline constexpr double kTurnoutLow = 0.15;
// A station's turnout is outside its historical range when it lies more than
// this many points (as a share) above or below its ward's previous turnout.
inline constexpr double kHistoricalBand = 0.25;

// `votes_cast` every vote on the form (ballot counts included), `registered`
// the station's register, `baseline` the ward's previous turnout as a share.
std::optional<Finding> turnout_finding(const std::string& station_name, int64_t votes_cast,
                                       int64_t registered, std::optional<double> baseline);

// ---- Identical figures across streams ---------------------------------------

// Streams whose candidate votes add up to fewer than this are not compared:
// small counts match by chance.
inline constexpr int64_t kUniformMinVotes = 50;

struct StreamResult {
  int64_t station_id = 0;
  std::string station_name;
  nlohmann::json votes;  // candidate name or ballot key -> votes
};

// `station` against the other counted streams of its registration centre:
// a finding when one or more of them report exactly the same candidate
// votes (ballot counts are ignored).
std::optional<Finding> uniform_votes_finding(const StreamResult& station,
                                             const std::vector<StreamResult>& centre_streams,
                                             const std::string& centre_name);

// ---- A station unlike its ward ------------------------------------------------

// Peers (other counted stations of the ward) needed before comparing.
inline constexpr size_t kDeviationMinPeers = 4;
// A candidate's share must differ from the ward's mean by at least this much
// (as a share) and by kDeviationMinZ standard deviations of the peers'
// shares, the deviation taken at least kDeviationSdFloor.
inline constexpr double kDeviationMinGap = 0.20;
inline constexpr double kDeviationMinZ = 4.0;
inline constexpr double kDeviationSdFloor = 0.02;
// From this gap the finding is a warning, below it information.
inline constexpr double kDeviationWarningGap = 0.35;

std::optional<Finding> cross_station_finding(const StreamResult& station,
                                             const std::vector<StreamResult>& ward_peers,
                                             const std::string& ward_name);

// ---- Coordinated pattern ------------------------------------------------------

// Stations of at least this many registration centres, arriving within
// kCoordinatedWindowMs of each other with every candidate share within
// kCoordinatedShareGap of one another, form a coordinated pattern.
inline constexpr size_t kCoordinatedMinCentres = 3;
inline constexpr int64_t kCoordinatedWindowMs = 10 * 60 * 1000;
inline constexpr double kCoordinatedShareGap = 0.005;
// Stations with fewer candidate votes than this are left out (shares of a
// small count are coarse and match by chance).
inline constexpr int64_t kCoordinatedMinVotes = 100;

struct TimedResult {
  StreamResult result;
  int64_t centre_id = 0;
  int64_t arrived_ms = 0;
};

// The largest group found among a county's counted stations: for each
// station, the stations of other centres that arrived within the window and
// whose shares lie within the gap of it.
std::optional<Finding> coordinated_finding(const std::vector<TimedResult>& county_results,
                                           const std::string& county_name);

// ---- First digits ---------------------------------------------------------------

// The first-digit test needs at least this many counts: the chi-square
// approximation wants five or more expected in every digit (the rarest, 9,
// has 4.6 %), and the literature asks for a few hundred before reading much
// into a deviation.
inline constexpr size_t kBenfordMinSample = 300;
// The counts must span this many orders of magnitude between their 5th and
// 95th percentiles for the first-digit law to apply at all.
inline constexpr double kBenfordMinOrders = 2.0;
// A p value below this raises an alert; below kBenfordWarningP it is a warning.
inline constexpr double kBenfordAlertP = 0.01;
inline constexpr double kBenfordWarningP = 0.001;

struct FirstDigitTest {
  size_t sample_size = 0;
  std::vector<double> observed;  // shares of leading digits 1..9
  std::vector<double> expected;  // log10(1 + 1/d)
  double chi_square = 0;         // goodness of fit, 8 degrees of freedom
  double p_value = 1;            // the chi-square distribution's upper tail
  double orders_of_magnitude = 0;  // log10(P95 / P5) of the sample
  // Why no verdict is given ("sample_too_small", "narrow_range"), or empty.
  std::string no_verdict;
};

// The test over `counts` (zeros are left out: they have no leading digit).
FirstDigitTest first_digit_test(const std::vector<int64_t>& counts);

// The alert a test gives, when it gives one.
std::optional<Finding> benford_finding(const FirstDigitTest& test, const std::string& county_name,
                                       int64_t stations_analysed);

// ---- The engine -------------------------------------------------------------------

// Runs the station rules for the station's counted result (after it
// changed) and, when `area_rules`, the county rules of its county. Alerts
// are raised once per rule and counted submission (station rules) or kept
// one per rule, race and county and brought up to date while unresolved
// (area rules). Runs inside the caller's transaction.
void check_station(storage::Database::Connection& db, const std::string& campaign_id,
                   const std::string& race_id, int64_t station_id,
                   const std::string& submission_id, int64_t now_ms, bool area_rules = true);

// Runs the turnout rule on a form held out of the count (more votes than
// the register) so that it is flagged although no station result holds it.
void check_held_form(storage::Database::Connection& db, const std::string& campaign_id,
                     const std::string& race_id, int64_t station_id,
                     const std::string& submission_id, const nlohmann::json& votes,
                     int64_t now_ms);

// Runs the county rules of one county.
void check_county(storage::Database::Connection& db, const std::string& campaign_id,
                  const std::string& race_id, int64_t county_id, int64_t now_ms);

// Runs every rule over every counted result of the campaign's races (a
// recompute); answers the number of stations checked.
int64_t check_campaign(storage::Database::Connection& db, const std::string& campaign_id,
                       int64_t now_ms);

}  // namespace tallyvane::results
