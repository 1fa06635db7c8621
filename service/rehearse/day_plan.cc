/*
 * Plans a rehearsed counting day from a register, agents and ballot. plan_day shuffles centres and
 * takes stations up to the requested count. Each station gets a vote split and an hour drawn from
 * the arrival curve; second reports, resends and incidents are then added, and everything is
 * sorted by due time. One generator, seeded from the seed alone, draws every figure, hour and
 * choice. The other mixes in run_salt and draws only client ids, so a new salt renames forms
 * without changing the day.
 */
#include "rehearse/day_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/prng.h"

namespace tallyvane::rehearse {

namespace {

using nlohmann::json;
using seed::Prng;

// Results per twelfth of the day: few in the first hour while the counts are
// still running, the surge of the late evening, then the long tail of remote
// stations and recounts.
constexpr std::array<double, 12> kArrivalWeights = {1, 3, 7, 12, 14, 12, 9, 6, 4, 3, 2, 1.5};

// The weights total 74.5, the divisor that turns slot weights into shares.
double weight_sum() {
  double sum = 0;
  for (double w : kArrivalWeights) sum += w;
  return sum;
}

// A version 4 UUID drawn from the plan's generator.
std::string uuid_from(Prng& rng) {
  // Fills the 32, 16 and 12 bit groups from a, with the version digit 4 leading the third group.
  // The fourth group takes 0x8000 plus 14 bits of b, so its top bits are binary 10; the last 48
  // bits come from b.
  const uint64_t a = rng.next(), b = rng.next();
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0x0fff),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

int64_t wall_ms(double hours, const PlanOptions& options) {
  // Twelve day hours at speed 720 give 12 × 3,600,000 / 720 = 60,000 wall ms.
  return static_cast<int64_t>(std::llround(hours * 3600000.0 / options.speed));
}

// Splits `valid` votes over the ballot: two front-runners close together,
// then a tail, moved by a county swing and a little noise per station.
json split_votes(int64_t valid, const std::vector<std::string>& candidates, double swing,
                 Prng& rng) {
  std::vector<double> shares(candidates.size());
  double sum = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // Base shares are 0.40 and 0.37, then 0.23, about 0.128, about 0.071 and so on. The swing
    // shifts share from the second candidate to the first, and every share gets ±10% noise.
    double base = i == 0 ? 0.40 : i == 1 ? 0.37 : 0.23 / std::pow(1.8, static_cast<double>(i - 1));
    if (i == 0) base *= 1 + swing;
    if (i == 1) base *= 1 - swing;
    shares[i] = base * rng.uniform(0.9, 1.1);
    sum += shares[i];
  }
  json votes = json::object();
  int64_t given = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto v = static_cast<int64_t>(std::floor(static_cast<double>(valid) * shares[i] / sum));
    votes[candidates[i]] = v;
    given += v;
  }
  // Flooring can leave votes over, and these go to the first candidate so the total is exactly
  // valid. For example, valid 100 with shares 0.405, 0.365, 0.23 floors to 40, 36, 23, and the
  // first candidate ends on 41.
  if (!candidates.empty())
    votes[candidates[0]] = votes[candidates[0]].get<int64_t>() + valid - given;
  return votes;
}

// Every candidate's figure rewritten, never upwards, to lead with a digit
// from 5 to 9 (one place shorter when its own lead is lower): the first
// digits no longer fall as counted figures do.
void stray_first_digits(json& figures, const std::vector<std::string>& candidates, Prng& rng) {
  for (const std::string& name : candidates) {
    const int64_t v = figures[name].get<int64_t>();
    // Figures below 10 are left alone. For 347 the magnitude is 100 and the lead 3, so the
    // magnitude drops to 10 and the figure becomes 50 to 99. For 782 the new lead is 5 to 7, and
    // with lead 7 the remainder is at most 82, so the result never exceeds 782.
    if (v < 10) continue;
    auto magnitude =
        static_cast<int64_t>(std::pow(10.0, std::floor(std::log10(static_cast<double>(v)))));
    const int64_t lead = v / magnitude;
    if (lead < 5) {
      magnitude /= 10;
      figures[name] = rng.between(5, 9) * magnitude + rng.between(0, magnitude - 1);
    } else {
      // Never above the figure it replaces, so the turnout does not grow.
      const int64_t digit = rng.between(5, lead);
      figures[name] =
          digit * magnitude + rng.between(0, digit == lead ? v - digit * magnitude : magnitude - 1);
    }
  }
}

json perturbed(const json& figures, const std::vector<std::string>& candidates, Prng& rng) {
  json changed = figures;
  // Makes two nudges of 3 to 20 votes up or down on random candidates, floored at zero. The nudges
  // can cancel on one name or hit a zero, so an unchanged result gets 7 added to the first
  // candidate. The second report therefore always differs, and rejected_ballots is never touched.
  for (int n = 0; n < 2 && !candidates.empty(); ++n) {
    const std::string& name = candidates[static_cast<size_t>(
        rng.between(0, static_cast<int64_t>(candidates.size()) - 1))];
    const int64_t v = changed[name].get<int64_t>();
    changed[name] = std::max<int64_t>(0, v + (rng.chance(0.5) ? 1 : -1) * rng.between(3, 20));
  }
  if (changed == figures && !candidates.empty()) {
    changed[candidates[0]] = figures[candidates[0]].get<int64_t>() + 7;
  }
  return changed;
}

}  // namespace

const std::vector<std::string>& incident_types() {
  static const std::vector<std::string> types = {"intimidation",
                                                 "delay",
                                                 "irregularity",
                                                 "violence",
                                                 "equipment_failure",
                                                 "ballot_issue",
                                                 "agent_access",
                                                 "voter_suppression",
                                                 "bribery",
                                                 "other",
                                                 "polling_station_relocated",
                                                 "observer_access"};
  return types;
}

double arrival_share(double hours, double day_hours) {
  if (hours <= 0) return 0;
  if (hours >= day_hours) return 1;
  const double slot = day_hours / static_cast<double>(kArrivalWeights.size());
  double done = 0;
  for (size_t i = 0; i < kArrivalWeights.size(); ++i) {
    const double start = slot * static_cast<double>(i);
    // Interpolates linearly inside each slot: on a 12 hour day, hour 2.5 gives (1 + 3 + 7 × 0.5) /
    // 74.5 ≈ 0.10.
    if (hours < start + slot)
      return (done + kArrivalWeights[i] * (hours - start) / slot) / weight_sum();
    done += kArrivalWeights[i];
  }
  return 1;
}

double arrival_hour(double share, double day_hours) {
  share = std::clamp(share, 0.0, 1.0);
  const double slot = day_hours / static_cast<double>(kArrivalWeights.size());
  const double target = share * weight_sum();
  double done = 0;
  for (size_t i = 0; i < kArrivalWeights.size(); ++i) {
    // Finds the slot whose cumulative weight reaches the target and interpolates inside it. A
    // share of 7.5 / 74.5 passes the weights 1 and 3 and lands halfway through the third slot,
    // hour 2.5.
    if (target <= done + kArrivalWeights[i]) {
      return slot * (static_cast<double>(i) + (target - done) / kArrivalWeights[i]);
    }
    done += kArrivalWeights[i];
  }
  return day_hours;
}

DayPlan plan_day(const std::vector<StationInfo>& register_, const std::vector<std::string>& agents,
                 const std::vector<std::string>& candidates, const PlanOptions& options) {
  DayPlan plan;
  // day_ms is set before the early return, so an empty register, agent list or ballot still yields
  // a plan with its length and no forms.
  plan.day_ms = wall_ms(options.day_hours, options);
  if (register_.empty() || agents.empty() || candidates.empty() || options.stations < 1)
    return plan;
  Prng rng(options.seed * 0x2545F4914F6CDD1DULL + 17);
  Prng ids(options.seed ^ (options.run_salt * 0x9E3779B97F4A7C15ULL) ^ 0x5bd1e995ULL);

  // Whole centres are taken, so that their streams report together.
  std::map<int64_t, std::vector<const StationInfo*>> centres;
  for (const StationInfo& station : register_) centres[station.centre_id].push_back(&station);
  std::vector<const std::vector<const StationInfo*>*> order;
  for (const auto& [id, streams] : centres) order.push_back(&streams);
  // The map orders centres by id before this Fisher–Yates shuffle. Centres are then added until
  // the count is reached, the last possibly only in part, and a multi-stream centre is recorded
  // even when partly taken.
  for (size_t i = order.size(); i > 1; --i) {
    std::swap(order[i - 1],
              order[static_cast<size_t>(rng.between(0, static_cast<int64_t>(i) - 1))]);
  }
  std::vector<const StationInfo*> chosen;
  std::vector<int64_t> multi_stream_centres;
  for (const auto* streams : order) {
    if (chosen.size() >= static_cast<size_t>(options.stations)) break;
    for (const StationInfo* station : *streams) {
      if (chosen.size() < static_cast<size_t>(options.stations)) chosen.push_back(station);
    }
    if (streams->size() > 1) multi_stream_centres.push_back(streams->front()->centre_id);
  }

  // The county with the most reporting stations is the one whose digits stray.
  std::map<int64_t, int> per_county;
  for (const StationInfo* station : chosen) ++per_county[station->county_id];
  int most = 0;
  // The strict comparison keeps the lowest county id on a tie, since the map iterates in id order.
  for (const auto& [county, count] : per_county) {
    if (count > most) most = count, plan.stray_county = county;
  }
  std::map<int64_t, double> swing;
  for (const auto& [county, count] : per_county) swing[county] = rng.uniform(-0.12, 0.12);

  std::map<int64_t, bool> identical;
  // One centre per 300 chosen stations (at least one) comes from the front of the shuffled
  // multi-stream list; with no multi-stream centre, none is marked.
  const size_t identical_count = std::max<size_t>(1, chosen.size() / 300);
  for (size_t i = 0; i < identical_count && i < multi_stream_centres.size(); ++i) {
    identical[multi_stream_centres[i]] = true;
  }

  // Each agent's device either sends at once or keeps an outbox; some go
  // offline for a while and send their queue in one burst on return.
  struct Device {
    Channel channel;
    double offline_from = -1, offline_until = -1;
  };
  std::map<std::string, Device> devices;
  auto device_of = [&](const std::string& agent) -> Device& {
    auto found = devices.find(agent);
    if (found != devices.end()) return found->second;
    // A device is made on its agent's first form, so these draws fall between that form's own
    // draws. devices.size() == 1 means one device already exists, so the second agent seen always
    // goes offline: one to three hours, starting between 0.5 hours and 60% of the day, ending by
    // 95%.
    Device device{rng.chance(0.6) ? Channel::outbox : Channel::direct};
    // About one device in twelve goes offline for a while; the second one
    // always does, so even a short day has its burst.
    if (devices.size() == 1 || rng.chance(0.08)) {
      device.channel = Channel::outbox;
      device.offline_from = rng.uniform(0.5, options.day_hours * 0.6);
      device.offline_until =
          std::min(options.day_hours * 0.95, device.offline_from + rng.uniform(1.0, 3.0));
      ++plan.offline_agents;
    }
    return devices.emplace(agent, device).first->second;
  };
  auto random_agent = [&] {
    return agents[static_cast<size_t>(rng.between(0, static_cast<int64_t>(agents.size()) - 1))];
  };

  auto add_form = [&](const StationInfo& station, const std::string& agent, json figures,
                      double hours, Trouble trouble) {
    PlannedForm form;
    form.client_id = uuid_from(ids);
    form.station_id = station.id;
    form.agent_id = agent;
    form.figures = std::move(figures);
    form.lat = station.lat + rng.uniform(-0.0003, 0.0003);
    form.lng = station.lng + rng.uniform(-0.0003, 0.0003);
    Device& device = device_of(agent);
    form.channel = device.channel;
    // A form due inside its device's offline window waits until the window ends and leaves with
    // the burst.
    if (hours >= device.offline_from && hours < device.offline_until) {
      form.offline = true;
      hours = device.offline_until;
    }
    form.due_ms = wall_ms(std::min(hours, options.day_hours), options);
    const bool large = rng.chance(options.large_photo_share);
    form.photo = large ? PhotoPath::resumable : PhotoPath::presigned;
    form.photo_bytes = large ? rng.between(1572864, 2200000) : rng.between(40000, 160000);
    form.trouble = trouble;
    if (rng.chance(0.03)) {
      form.resend_ms = wall_ms(std::min(options.day_hours, hours + rng.uniform(0.2, 1.0)), options);
    }
    plan.forms.push_back(std::move(form));
  };

  std::map<int64_t, json> centre_figures;
  // One station in two hundred (at least one) counts more votes than its
  // register holds.
  const size_t above_register_at = std::min<size_t>(chosen.size() / 2, 100);
  for (size_t i = 0; i < chosen.size(); ++i) {
    const StationInfo* station = chosen[i];
    const std::string agent = station->agent_id.empty() ? random_agent() : station->agent_id;
    Trouble trouble = Trouble::none;
    // Registers under 50 count as 50 and turnout is 55% to 85%. Rejected ballots run from 0 to
    // cast/60, with an upper bound of at least 1.
    const int64_t registered = std::max<int64_t>(station->registered, 50);
    int64_t cast = std::llround(static_cast<double>(registered) * rng.uniform(0.55, 0.85));
    if (i % 200 == above_register_at) {
      trouble = Trouble::above_register;
      cast = registered + rng.between(5, 40);
    }
    const int64_t rejected = rng.between(0, std::max<int64_t>(1, cast / 60));
    json figures = split_votes(cast - rejected, candidates, swing[station->county_id], rng);
    // A first report carries only one trouble: an above-register station is neither strayed nor
    // copied, and a strayed station is not copied across its centre.
    if (station->county_id == plan.stray_county && trouble == Trouble::none) {
      stray_first_digits(figures, candidates, rng);
      trouble = Trouble::stray_digits;
    }
    if (identical.count(station->centre_id) && trouble == Trouble::none) {
      // The first stream of a marked centre stores its candidate figures, and later streams take
      // them. rejected_ballots is set afterwards, so each stream keeps its own.
      auto [it, first] = centre_figures.emplace(station->centre_id, figures);
      if (!first) figures = it->second;
      trouble = Trouble::identical_centre;
    }
    figures["rejected_ballots"] = rejected;

    const double hours = arrival_hour(rng.uniform(0.0, 1.0), options.day_hours);
    add_form(*station, agent, figures, hours, trouble);
    if (!rng.chance(options.second_report_share)) continue;
    // With fewer than two agents the second report is always the same agent's copy. Otherwise the
    // other agent is redrawn until it differs, and its figures are perturbed.
    if (agents.size() < 2 || rng.chance(0.5)) {
      add_form(*station, agent, figures, hours + rng.uniform(0.1, 0.5), Trouble::same_agent_copy);
    } else {
      std::string other = random_agent();
      while (other == agent) other = random_agent();
      add_form(*station, other, perturbed(figures, candidates, rng), hours + rng.uniform(0.2, 1.0),
               Trouble::second_agent);
    }
  }
  std::stable_sort(plan.forms.begin(), plan.forms.end(),
                   [](const PlannedForm& a, const PlannedForm& b) { return a.due_ms < b.due_ms; });

  // Incidents: every type at least once, then about one per forty stations.
  const auto& types = incident_types();
  static constexpr std::array<const char*, 4> kSeverities = {"low", "medium", "high", "critical"};
  // At least twelve incidents are planned, so the modulo gives each type once; with more stations
  // it is one per forty, e.g. 1,000 stations give 25.
  const size_t incident_count = std::max(types.size(), chosen.size() / 40);
  for (size_t i = 0; i < incident_count; ++i) {
    const StationInfo* station =
        chosen[static_cast<size_t>(rng.between(0, static_cast<int64_t>(chosen.size()) - 1))];
    PlannedIncident incident;
    incident.client_id = uuid_from(ids);
    incident.station_id = station->id;
    incident.agent_id = station->agent_id.empty() ? random_agent() : station->agent_id;
    incident.incident_type = types[i % types.size()];
    incident.severity = kSeverities[static_cast<size_t>(rng.between(0, 3))];
    incident.title = "Reported during the count: " + incident.incident_type;
    std::replace(incident.title.begin(), incident.title.end(), '_', ' ');
    // Incidents fall in the first 90% of the day and are not shifted by offline windows.
    incident.due_ms = wall_ms(rng.uniform(0.0, options.day_hours * 0.9), options);
    plan.incidents.push_back(std::move(incident));
  }
  std::stable_sort(plan.incidents.begin(), plan.incidents.end(),
                   [](const auto& a, const auto& b) { return a.due_ms < b.due_ms; });
  return plan;
}

}  // namespace tallyvane::rehearse
