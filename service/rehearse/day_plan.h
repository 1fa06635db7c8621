// The plan of a rehearsed counting day: which stations report when, through
// which channel, with which figures and photo, and which of the day's
// troubles each form carries. Pure logic: the same register, options and seed
// always give the same plan.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tallyvane::rehearse {

// A station of the campaign's register, as the stations endpoint lists it.
struct StationInfo {
  int64_t id = 0;
  int64_t registered = 0;
  int64_t centre_id = 0;
  int64_t county_id = 0;
  double lat = 0, lng = 0;
  std::string agent_id;  // the assigned agent, empty when none
};

struct PlanOptions {
  int stations = 500;  // how many stations report (at most the register)
  uint64_t seed = 1;
  double speed = 720;               // day time per wall time: 720 plays twelve hours in a minute
  double day_hours = 12;            // from the close of the polls to the last straggler
  double large_photo_share = 0.05;  // photos big enough for the resumable path
  // Stations reported twice: half of them by the same agent with the same
  // figures, half by a second agent with different ones.
  double second_report_share = 0.04;
  // Mixed into the client ids only, so that a second run with the same seed
  // against the same campaign sends new forms rather than repeats.
  uint64_t run_salt = 0;
};

enum class Channel { direct, outbox };
enum class PhotoPath { presigned, resumable };

// What is odd about a form, beside its ordinary figures.
enum class Trouble {
  none,
  same_agent_copy,   // the same agent sends the same figures again
  second_agent,      // another agent reports different figures
  above_register,    // more votes than registered voters
  identical_centre,  // every stream of a centre carries the same figures
  stray_digits,      // the county whose first digits stray
};

struct PlannedForm {
  std::string client_id;
  int64_t station_id = 0;
  std::string agent_id;
  nlohmann::json figures;  // candidate name -> votes, plus "rejected_ballots"
  double lat = 0, lng = 0;
  Channel channel = Channel::direct;
  PhotoPath photo = PhotoPath::presigned;
  int64_t photo_bytes = 0;
  int64_t due_ms = 0;    // wall milliseconds after the start of the day
  bool offline = false;  // held on the device and sent with its burst
  Trouble trouble = Trouble::none;
  int64_t resend_ms = -1;  // sent again with the same client id at this time (-1: never)
};

struct PlannedIncident {
  std::string client_id;
  int64_t station_id = 0;
  std::string agent_id;
  std::string incident_type;
  std::string severity;
  std::string title;
  int64_t due_ms = 0;
};

struct DayPlan {
  std::vector<PlannedForm> forms;  // in due order
  std::vector<PlannedIncident> incidents;
  int64_t day_ms = 0;        // wall length of the day
  int64_t stray_county = 0;  // 0 when no county strays
  int offline_agents = 0;
};

// Incident types the field reports.
const std::vector<std::string>& incident_types();

// The share of a counting day's results that have arrived `hours` after the
// polls close: a slow start, the evening surge and a long tail (0 to 1,
// non-decreasing).
double arrival_share(double hours, double day_hours);
// The inverse: the hour by which `share` of the results have arrived.
double arrival_hour(double share, double day_hours);

// Plans the day over the register, the campaign's agents and the ballot.
DayPlan plan_day(const std::vector<StationInfo>& register_, const std::vector<std::string>& agents,
                 const std::vector<std::string>& candidates, const PlanOptions& options);

}  // namespace tallyvane::rehearse
