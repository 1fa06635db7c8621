// The rehearsed counting day: its plan, its report figures, the audit, the
// incident reports it sends, and a short day played against a real service
// whose fault switch drops answers after the commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "rehearse/audit.h"
#include "rehearse/campaign.h"
#include "rehearse/client.h"
#include "rehearse/day_plan.h"
#include "rehearse/ledger.h"
#include "rehearse/other_forms.h"
#include "rehearse/rehearsal.h"
#include "rehearse/report.h"
#include "seed/catalogue.h"
#include "server/rehearse_command.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using rehearse::DayPlan;
using rehearse::PlanOptions;
using rehearse::StationInfo;
using rehearse::Trouble;

// A register of `centres` centres with one to three streams each, spread
// over three counties, and every second station assigned.
std::vector<StationInfo> small_register(int centres) {
  // For 40 centres the stream counts run 1, 2, 3 by centre, giving 14 + 26 + 39 = 79 stations with
  // ids from 1; 150 centres give 300. Registers run from 300 to 690 in steps of 10, and counties
  // cycle from 1 to 3 by centre. Each odd id gets agent-(id % 7), which always names one of
  // kAgents.
  std::vector<StationInfo> stations;
  int64_t id = 1;
  for (int c = 0; c < centres; ++c) {
    // id advances with each stream, not with each centre, so ids stay unique across centres.
    for (int stream = 0; stream <= c % 3; ++stream, ++id) {
      stations.push_back({.id = id,
                          .registered = 300 + 10 * (id % 40),
                          .centre_id = 1000 + c,
                          .county_id = 1 + c % 3,
                          .lat = -1.2,
                          .lng = 36.8,
                          .agent_id = id % 2 ? "agent-" + std::to_string(id % 7) : ""});
    }
  }
  return stations;
}

// The defaults leave the acknowledgement time at 0 and the decision empty, as for a form nobody
// reviewed.
rehearse::FormOutcome acknowledged(int64_t sequence, int64_t ack_ms = 0,
                                   const std::string& decision = {}) {
  rehearse::FormOutcome outcome;
  outcome.acked = true;
  outcome.sequence = sequence;
  outcome.ack_ms = ack_ms;
  outcome.decision = decision;
  return outcome;
}

rehearse::PlannedForm form_for(int64_t station, json figures) {
  rehearse::PlannedForm form;
  form.station_id = station;
  form.figures = std::move(figures);
  return form;
}

PlanOptions plan_options(int stations, uint64_t seed, double speed) {
  PlanOptions options;
  options.stations = stations;
  options.seed = seed;
  options.speed = speed;
  return options;
}

// Seven names matching the agent ids small_register hands out, and a four-name ballot.
const std::vector<std::string> kAgents = {"agent-0", "agent-1", "agent-2", "agent-3",
                                          "agent-4", "agent-5", "agent-6"};
const std::vector<std::string> kBallot = {"Amani", "Baraka", "Chausiku", "Dalmas"};

TEST(RehearsalPlan, ArrivalCurveStartsSlowSurgesInTheEveningAndTailsOff) {
  // arrival_share(h, day) is the cumulative share of arrivals by hour h of a day of that length,
  // and arrival_hour inverts it. The loop checks both, and that the curve never falls, at every
  // quarter hour.
  EXPECT_EQ(rehearse::arrival_share(0, 12), 0);
  EXPECT_EQ(rehearse::arrival_share(12, 12), 1);
  double previous = 0;
  for (double h = 0; h <= 12; h += 0.25) {
    const double share = rehearse::arrival_share(h, 12);
    EXPECT_GE(share, previous) << h;
    previous = share;
    EXPECT_NEAR(rehearse::arrival_hour(share, 12), h, 1e-9) << h;
  }
  // Slow start: the first hour holds little; the surge: the median falls in
  // the fourth to sixth hour; the tail: the last three hours still bring some.
  EXPECT_LT(rehearse::arrival_share(1, 12), 0.02);
  EXPECT_GT(rehearse::arrival_hour(0.5, 12), 3);
  EXPECT_LT(rehearse::arrival_hour(0.5, 12), 6);
  EXPECT_GT(1 - rehearse::arrival_share(9, 12), 0.05);
  // The curve stretches with the length of the day.
  EXPECT_NEAR(rehearse::arrival_share(3, 6), rehearse::arrival_share(6, 12), 1e-12);
}

TEST(RehearsalPlan, TheSameSeedPlansTheSameDayAndTheSaltChangesOnlyTheClientIds) {
  // Two plans built from the same options must match form for form. run_salt must change every
  // client id and leave the figures and due times unchanged.
  PlanOptions options = plan_options(60, 7, 3600);
  const DayPlan a = rehearse::plan_day(small_register(40), kAgents, kBallot, options);
  const DayPlan b = rehearse::plan_day(small_register(40), kAgents, kBallot, options);
  options.run_salt = 99;
  const DayPlan salted = rehearse::plan_day(small_register(40), kAgents, kBallot, options);
  ASSERT_EQ(a.forms.size(), b.forms.size());
  ASSERT_EQ(a.forms.size(), salted.forms.size());
  for (size_t i = 0; i < a.forms.size(); ++i) {
    EXPECT_EQ(a.forms[i].client_id, b.forms[i].client_id);
    EXPECT_NE(a.forms[i].client_id, salted.forms[i].client_id);
    EXPECT_EQ(a.forms[i].figures, salted.forms[i].figures);
    EXPECT_EQ(a.forms[i].due_ms, salted.forms[i].due_ms);
  }
  // Another seed may plan a different number of forms, so only the common prefix is compared, and
  // one difference there is enough.
  options.seed = 8;
  const DayPlan other = rehearse::plan_day(small_register(40), kAgents, kBallot, options);
  bool differs = false;
  for (size_t i = 0; i < std::min(a.forms.size(), other.forms.size()); ++i) {
    differs = differs || a.forms[i].figures != other.forms[i].figures;
  }
  EXPECT_TRUE(differs);
}

TEST(RehearsalPlan, TheDayHoldsEveryTroubleAndEveryIncidentType) {
  // 150 centres give 300 stations, of which 250 are planned; the large-photo share is raised to
  // 0.2 so that resumable uploads appear in the plan.
  const std::vector<StationInfo> register_ = small_register(150);
  std::map<int64_t, StationInfo> by_id;
  for (const auto& s : register_) by_id[s.id] = s;
  PlanOptions options = plan_options(250, 3, 7200);
  options.large_photo_share = 0.2;
  const DayPlan plan = rehearse::plan_day(register_, kAgents, kBallot, options);
  EXPECT_EQ(plan.day_ms, 6000);  // twelve hours at 7200 times real time

  std::set<int64_t> stations;
  std::map<Trouble, int> troubles;
  std::map<int64_t, std::vector<const rehearse::PlannedForm*>> per_station, per_centre_identical;
  std::set<std::string> ids;
  int64_t previous_due = 0;
  int resumable = 0, offline = 0, resends = 0;
  for (const auto& form : plan.forms) {
    EXPECT_TRUE(ids.insert(form.client_id).second) << "client ids are unique";
    EXPECT_EQ(form.client_id.size(), 36u);
    EXPECT_EQ(form.client_id[14], '4');
    EXPECT_GE(form.due_ms, previous_due) << "forms come in due order";
    EXPECT_LE(form.due_ms, plan.day_ms);
    previous_due = form.due_ms;
    stations.insert(form.station_id);
    ++troubles[form.trouble];
    per_station[form.station_id].push_back(&form);
    const StationInfo& station = by_id.at(form.station_id);
    // The sum covers every member of the figures, rejected_ballots included, when it is set
    // against the register.
    int64_t cast = 0;
    for (const auto& [name, votes] : form.figures.items()) cast += votes.get<int64_t>();
    // Only the planned stations count more votes than their register (a
    // centre's identical figures may, on a stream with a smaller register,
    // and second reports repeat or alter a first one).
    if (form.trouble == Trouble::none || form.trouble == Trouble::stray_digits ||
        form.trouble == Trouble::above_register) {
      EXPECT_EQ(cast > station.registered, form.trouble == Trouble::above_register)
          << form.figures.dump() << " of " << station.registered;
    }
    if (form.trouble == Trouble::identical_centre) {
      per_centre_identical[station.centre_id].push_back(&form);
    }
    if (form.trouble == Trouble::stray_digits) {
      EXPECT_EQ(station.county_id, plan.stray_county);
    }
    // The photo size alone decides the path: at or above 1572864 bytes a form must use the
    // resumable upload, and below it must not.
    if (form.photo == rehearse::PhotoPath::resumable) {
      ++resumable;
      EXPECT_GE(form.photo_bytes, 1572864);
    } else {
      EXPECT_LT(form.photo_bytes, 1572864);
    }
    if (form.offline) {
      ++offline;
      EXPECT_EQ(form.channel, rehearse::Channel::outbox);
    }
    // Only a non-negative resend_ms counts as a resend here, and a resend may come at most 1 ms
    // before the form's own due time.
    if (form.resend_ms >= 0) {
      ++resends;
      EXPECT_GE(form.resend_ms, form.due_ms - 1);
    }
  }
  // Each of the 250 planned stations gets at least one form.
  EXPECT_EQ(stations.size(), 250u);
  for (Trouble t : {Trouble::none, Trouble::same_agent_copy, Trouble::second_agent,
                    Trouble::above_register, Trouble::identical_centre, Trouble::stray_digits}) {
    EXPECT_GT(troubles[t], 0) << static_cast<int>(t);
  }
  EXPECT_GT(resumable, 0);
  EXPECT_GT(offline, 0);
  EXPECT_GT(resends, 0);
  EXPECT_GT(plan.offline_agents, 0);

  // A station has at most two forms. With two, one is the original and the other either repeats it
  // from the same agent or differs from it and comes from another agent.
  for (const auto& [station, forms] : per_station) {
    ASSERT_LE(forms.size(), 2u);
    if (forms.size() < 2) continue;
    // An offline device may send the first report after the second.
    const bool first_is_second_report =
        forms[0]->trouble == Trouble::same_agent_copy || forms[0]->trouble == Trouble::second_agent;
    // If the first form in due order is itself a second report, the original is the other one,
    // which an offline device delivered later.
    const auto& original = *forms[first_is_second_report ? 1 : 0];
    const auto& later = *forms[first_is_second_report ? 0 : 1];
    if (later.trouble == Trouble::same_agent_copy) {
      EXPECT_EQ(later.agent_id, original.agent_id);
      EXPECT_EQ(later.figures, original.figures);
    } else {
      EXPECT_EQ(later.trouble, Trouble::second_agent);
      EXPECT_NE(later.agent_id, original.agent_id);
      EXPECT_NE(later.figures, original.figures);
    }
  }
  // Streams of one centre marked identical must match member for member, except rejected_ballots,
  // which may differ.
  for (const auto& [centre, forms] : per_centre_identical) {
    for (const auto* form : forms) {
      json a = form->figures, b = forms[0]->figures;
      a.erase("rejected_ballots");
      b.erase("rejected_ballots");
      EXPECT_EQ(a, b) << "every stream of centre " << centre << " carries the same figures";
    }
  }
  // The plan's incidents must cover every type in incident_types at least once.
  std::set<std::string> types;
  for (const auto& incident : plan.incidents) types.insert(incident.incident_type);
  EXPECT_EQ(types.size(), rehearse::incident_types().size());
}

TEST(RehearsalPlan, NothingToPlanWithoutStationsAgentsOrBallot) {
  const PlanOptions options;
  EXPECT_TRUE(rehearse::plan_day({}, kAgents, kBallot, options).forms.empty());
  EXPECT_TRUE(rehearse::plan_day(small_register(5), {}, kBallot, options).forms.empty());
  EXPECT_TRUE(rehearse::plan_day(small_register(5), kAgents, {}, options).forms.empty());
}

TEST(RehearsalReport, PercentilesAndAcknowledgementToStreamLatency) {
  struct Case {
    std::vector<double> values;
    double p, expected;
  };
  // The table pins the rank rule: an empty list gives 0 and a single value gives itself. On
  // unsorted input, p 0 and 100 give the minimum and maximum, and ten values at 95 give the tenth
  // value, not a point between the ninth and the tenth.
  for (const Case& c : std::vector<Case>{{{}, 50, 0},
                                         {{7}, 95, 7},
                                         {{5, 1, 4, 2, 3}, 50, 3},
                                         {{5, 1, 4, 2, 3}, 100, 5},
                                         {{5, 1, 4, 2, 3}, 0, 1},
                                         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 95, 10}}) {
    EXPECT_EQ(rehearse::percentile(c.values, c.p), c.expected);
  }

  DayPlan plan;
  plan.forms.resize(4);
  rehearse::Ledger ledger(plan);
  ledger.forms[0] = acknowledged(11, 100);
  ledger.forms[1] = acknowledged(12, 180);  // seen before its answer
  ledger.forms[2] = acknowledged(14, 300);  // no snapshot holds it
  ledger.forms[3] = {};                     // never acknowledged
  // As the expected values show, each event pairs a time with a sequence. Form 0 (sequence 11,
  // acked at 100) is first covered by the snapshot at 150 with 12, so 50 ms. Form 1 (12, acked at
  // 180) was already in that snapshot, so 0 rather than a negative time. Form 2 (14) is never
  // covered and form 3 was never acknowledged, so neither adds an entry.
  ledger.stream_events = {{50, 10}, {150, 12}, {400, 13}};
  const std::vector<double> latency = rehearse::ack_to_stream_ms(ledger);
  EXPECT_EQ(latency, (std::vector<double>{50, 0}));
}

TEST(RehearsalAudit, ExpectedCountsAreTheFirstReportOrTheReviewersDecision) {
  DayPlan plan;
  // The service's sequence, not the order in the plan, decides which report came first: station
  // 1's second listed form got sequence 3, before the first's 5, so its figures are the expected
  // ones.
  plan.forms = {
      form_for(1, {{"A", 10}, {"B", 0}}),
      form_for(1, {{"A", 99}}),  // earlier in the service's sequence
      form_for(2, {{"A", 5}}),   // rejected by the reviewer
      form_for(3, {{"A", 7}}),   // never acknowledged
      form_for(4, {{"A", 8}, {"rejected_ballots", 2}}),
      form_for(5, {{"A", 60}}),  // rejected, then a second report
      form_for(5, {{"A", 61}}),
      form_for(6, {{"A", 500}}),  // above the register, confirmed
      form_for(6, {{"A", 90}}),   // a second report, rejected
      form_for(7, {{"A", 400}}),  // above the register, undecided
  };
  rehearse::Ledger ledger(plan);
  ledger.forms[0] = acknowledged(5);
  ledger.forms[1] = acknowledged(3);
  ledger.forms[2] = acknowledged(4, 0, "rejected");
  ledger.forms[4] = acknowledged(6, 0, "confirmed");
  ledger.forms[5] = acknowledged(7, 0, "rejected");
  ledger.forms[6] = acknowledged(8);
  ledger.forms[7] = acknowledged(9, 0, "confirmed");
  ledger.forms[8] = acknowledged(10, 0, "rejected");
  ledger.forms[9] = acknowledged(11);
  // The map gives each station's registered voters, so 500 and 400 votes at stations 6 and 7 are
  // above the register. Each station in the result maps to the outcomes the audit accepts, with
  // null for nothing counted; station 3, never acknowledged, is left out.
  const auto counts = rehearse::expected_counts(ledger, {{6, 300}, {7, 300}});
  using Outcomes = std::vector<json>;
  EXPECT_EQ(counts, (std::map<int64_t, Outcomes>{
                        {1, {json{{"A", 99}}}},
                        {2, {nullptr}},
                        {4, {json{{"A", 8}, {"rejected_ballots", 2}}}},
                        // Nothing counted once the first went, or the second report.
                        {5, {nullptr, json{{"A", 61}}}},
                        // Held, then counted once a reviewer confirms it.
                        {6, {nullptr, json{{"A", 500}}}},
                        {7, {nullptr}},
                    }));
}

TEST(RehearseCommand, ParsesItsOptionsAndRefusesBadOnes) {
  // --quiet turns progress output off, and without --url no service address is set.
  auto parsed = parse_rehearse_options({"--stations", "40", "--seed", "9", "--speed", "3600",
                                        "--workers", "2", "--second-reports", "0.5", "--quiet"});
  ASSERT_TRUE(std::holds_alternative<RehearseCommand>(parsed));
  const RehearseCommand& command = std::get<RehearseCommand>(parsed);
  EXPECT_EQ(command.rehearsal.plan.stations, 40);
  EXPECT_EQ(command.rehearsal.plan.seed, 9u);
  EXPECT_EQ(command.rehearsal.plan.speed, 3600);
  EXPECT_EQ(command.rehearsal.workers, 2);
  EXPECT_EQ(command.rehearsal.plan.second_report_share, 0.5);
  EXPECT_FALSE(command.rehearsal.progress);
  EXPECT_TRUE(command.url.empty());

  // With --url the port is taken from the address.
  auto running = parse_rehearse_options({"--url", "http://127.0.0.1:9001", "--campaign", "cmp-x",
                                         "--other-forms", "/tmp/console.json"});
  ASSERT_TRUE(std::holds_alternative<RehearseCommand>(running));
  EXPECT_EQ(std::get<RehearseCommand>(running).rehearsal.port, 9001);
  EXPECT_EQ(std::get<RehearseCommand>(running).rehearsal.other_forms_path, "/tmp/console.json");

  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_rehearse_options({"--help"})));
  // Each bad list returns an error text instead of a command: out-of-range numbers, a speed that
  // is not a number, an option missing its value, an unknown option, and the two addresses shown.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--stations", "0"},
                                             {"--speed", "0.5"},
                                             {"--speed", "fast"},
                                             {"--second-reports", "1.5"},
                                             {"--workers", "100"},
                                             {"--url", "http://127.0.0.1:8787"},
                                             {"--url", "http://example.com:80", "--campaign", "c"},
                                             {"--seed"},
                                             {"--other-forms"},
                                             {"--everything"}}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_rehearse_options(bad))) << bad[0];
  }
}

// Tests in this fixture use the shared server_ and the admin_ session from AdminSuite.
class RehearsalService : public AdminSuite {};

TEST_F(RehearsalService, IncidentsReportedFromTheFieldAreListedAndBadReportsRefused) {
  const std::string base = "/api/tallyvane/campaigns/" + std::string(seed::kPresident);
  json stations = server_->get(base + "/stations", admin_->access_token).body["stations"];
  ASSERT_FALSE(stations.empty());
  const json station = stations[0];
  json agents = server_->get(base + "/agents", admin_->access_token).body["agents"];
  ASSERT_FALSE(agents.empty());
  // A valid report from the first listed agent at the first listed station; the refusal table
  // below changes one member of it at a time.
  const json report = {{"station_id", station["station_id"]},
                       {"agent_id", agents[0]["id"]},
                       {"incident_type", "equipment_failure"},
                       {"severity", "high"},
                       {"title", "  KIEMS kit will not start  "},
                       {"gps_lat", -1.28},
                       {"gps_lng", 36.82},
                       {"custom_fields", {{"voters_affected", 40}}}};
  auto created = server_->send("POST", base + "/incidents", admin_->access_token, report);
  ASSERT_EQ(created.status, 201) << created.text;
  const json incident = created.body["incident"];
  // The title comes back trimmed, the agent's name is filled in from agent_id, and custom_fields
  // are kept as sent.
  EXPECT_EQ(incident["title"], "KIEMS kit will not start");
  EXPECT_EQ(incident["status"], "open");
  EXPECT_EQ(incident["agent_name"], agents[0]["name"]);
  EXPECT_EQ(incident["custom_fields"]["voters_affected"], 40);
  json listed = server_->get(base + "/incidents?status=open&limit=500", admin_->access_token)
                    .body["incidents"];
  bool found = false;
  for (const json& row : listed) found = found || row["id"] == incident["id"];
  EXPECT_TRUE(found);

  struct Refusal {
    const char* member;
    json value;
    int status;
  };
  // A station id sent as text is refused like an unknown one, with 400; an unknown agent gets 403
  // instead.
  for (const Refusal& refusal : std::vector<Refusal>{{"incident_type", "Violence!", 400},
                                                     {"severity", "dire", 400},
                                                     {"title", "   ", 400},
                                                     {"station_id", "12", 400},
                                                     {"station_id", 99999999, 400},
                                                     {"agent_id", "no-such-agent", 403}}) {
    json bad = report;
    bad[refusal.member] = refusal.value;
    auto answer = server_->send("POST", base + "/incidents", admin_->access_token, bad);
    EXPECT_EQ(answer.status, refusal.status) << refusal.member << " " << answer.text;
  }
  // Reporting takes results.submit: a viewer cannot; the agent reports as itself.
  Session viewer = server_->sign_in("viewer@tallyvane.test");
  EXPECT_EQ(server_->send("POST", base + "/incidents", viewer.access_token, report).status, 403);
  Session agent = server_->sign_in("agent@tallyvane.test");
  // Without agent_id the signed-in agent reports as itself; naming the first listed agent is
  // accepted only when that agent is the signed-in one.
  json own = report;
  own.erase("agent_id");
  auto mine = server_->send("POST", base + "/incidents", agent.access_token, own);
  ASSERT_EQ(mine.status, 201) << mine.text;
  EXPECT_EQ(mine.body["incident"]["agent_name"], "Juma Mfano");
  EXPECT_EQ(server_->send("POST", base + "/incidents", agent.access_token, report).status,
            agents[0]["name"] == "Juma Mfano" ? 201 : 403);
}

TEST_F(RehearsalService, AnIncidentSentAgainWithItsClientIdIsStoredOnce) {
  const std::string base = "/api/tallyvane/campaigns/" + std::string(seed::kPresident);
  Session agent = server_->sign_in("agent@tallyvane.test");
  const json station = server_->get(base + "/stations", admin_->access_token).body["stations"][0];
  const json report = {{"client_id", "incident-once-1"},
                       {"station_id", station["station_id"]},
                       {"incident_type", "violence"},
                       {"severity", "critical"},
                       {"title", "Crowd at the tallying centre"}};
  auto first = server_->send("POST", base + "/incidents", agent.access_token, report);
  ASSERT_EQ(first.status, 201) << first.text;
  EXPECT_EQ(first.body["incident"]["client_id"], "incident-once-1");

  // A copy that differs only in its title is enough to count as another report under the same
  // client_id.
  json other = report;
  other["title"] = "Another report under the same id";
  struct Case {
    const char* what;
    json body;
    int status;
  };
  // The same body sent again must give 200 and the first incident's id rather than a second
  // record; the list below must then hold the id once.
  for (const Case& c : {Case{"the same report again", report, 200},
                        Case{"another report under its id", other, 409}}) {
    auto answer = server_->send("POST", base + "/incidents", agent.access_token, c.body);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.text;
    if (c.status == 200) {
      EXPECT_EQ(answer.body["incident"]["id"], first.body["incident"]["id"]) << c.what;
    } else {
      EXPECT_EQ(answer.body["code"], "client_id_reused") << c.what;
    }
  }
  const json listed =
      server_->get(base + "/incidents?limit=500", admin_->access_token).body["incidents"];
  int stored = 0;
  for (const json& row : listed) stored += row.value("client_id", "") == "incident-once-1" ? 1 : 0;
  EXPECT_EQ(stored, 1);
}

// Reads a count from the service's own data.
int64_t count_rows(LocalService& service, const std::string& sql, const std::string& campaign) {
  // Binds the campaign as the query's only parameter and returns the first column of the first
  // row; the step's result is not checked, so a query must return a row.
  return service.context().db.with([&](storage::Database::Connection& db) {
    auto statement = db.prepare(sql);
    statement.bind_all({campaign});
    statement.step();
    return statement.int_at(0);
  });
}

TEST(RehearsalDay, AShortDayUnderDroppedAnswersPassesItsAuditInAFreshCampaign) {
  ServiceOptions options;
  // Each spec names an endpoint and a fault rule. parse_fault must report no problem, and a later
  // spec for the same endpoint would replace the earlier one in the map.
  for (const std::string spec : {"sync=drop,5xx@3", "submit=drop@4", "resumable-chunk=5xx@2",
                                 "resumable-complete=drop@2", "presign=5xx@5"}) {
    std::string endpoint;
    http::FaultRule rule;
    ASSERT_FALSE(http::parse_fault(spec, endpoint, rule));
    options.faults[endpoint] = rule;
  }
  options.fault_delay_ms = 50;
  TestServer server(options);
  const std::string president(seed::kPresident);
  // The president campaign's submission count is taken before the day, so the end can show that
  // the rehearsal wrote nothing into it.
  const int64_t president_before = count_rows(
      server.service(), "SELECT count(*) FROM submissions WHERE campaign_id = ?", president);
  const std::string campaign =
      rehearse::create_rehearsal_campaign(server.service().context().db, kTestEpochMs);
  EXPECT_EQ(campaign, "cmp-rehearsal-1");
  // Campaign numbers rise with each creation: the second call makes cmp-rehearsal-2, but the day
  // runs in the first.
  EXPECT_EQ(rehearse::create_rehearsal_campaign(server.service().context().db, kTestEpochMs),
            "cmp-rehearsal-2");

  rehearse::RehearsalOptions rehearsal;
  rehearsal.port = server.port();
  rehearsal.campaign_id = campaign;
  rehearsal.workers = 3;
  rehearsal.progress = false;
  // 40 stations, seed 5, at 20000 times real time, with three workers sending at once.
  rehearsal.plan = plan_options(40, 5, 20000);
  rehearsal.plan.large_photo_share = 0.15;
  rehearsal.plan.run_salt = 1;
  std::ostringstream out, progress;
  const int status = rehearse::run_rehearsal(rehearsal, out, progress);
  const std::string report = out.str();
  EXPECT_EQ(status, 0) << report;
  EXPECT_NE(report.find("PASSED"), std::string::npos) << report;
  EXPECT_NE(report.find("acknowledgement to stream snapshot"), std::string::npos);
  // The report must not show zero on the line for answers lost after the commit and recovered by a
  // retry.
  EXPECT_EQ(report.find("answers lost after the commit, recovered by a retry   0"),
            std::string::npos)
      << "the fault switch dropped answers, and the retries recovered them\n"
      << report;

  // The day landed in the fresh campaign alone.
  EXPECT_GT(count_rows(server.service(), "SELECT count(*) FROM submissions WHERE campaign_id = ?",
                       campaign),
            40);
  // More than 40 submissions for 40 stations reach the fresh campaign, while the president
  // campaign's count stays as it was.
  EXPECT_EQ(count_rows(server.service(), "SELECT count(*) FROM submissions WHERE campaign_id = ?",
                       president),
            president_before);
  EXPECT_GE(count_rows(server.service(),
                       "SELECT count(DISTINCT incident_type) FROM incidents WHERE campaign_id = ?",
                       campaign),
            12);
}

// A fresh rehearsal campaign on its own service, read as the administrator.
struct FreshCampaign {
  FreshCampaign()
      : campaign(rehearse::create_rehearsal_campaign(server.service().context().db, kTestEpochMs)),
        base("/api/tallyvane/campaigns/" + campaign),
        api("127.0.0.1", server.port()) {
    std::string error;
    // An empty result from sign_in means failure, with the reason in error; signed_in keeps the
    // outcome for the test to assert, since a constructor cannot use ASSERT.
    signed_in = !api.sign_in("admin@tallyvane.test", error).empty();
    stations = api.get(base + "/stations").body["stations"];
    agents = api.get(base + "/agents").body["agents"];
    const json races = api.get(base + "/races").body["races"];
    // race stays empty when the campaign has no race; the ballot is read from the first race's
    // candidates.
    race = races.empty() ? "" : races[0]["id"].get<std::string>();
    ballot = api.get(base + "/races/" + race + "/candidates").body["candidates"];
  }

  // Members are initialised in declaration order, so server must stay declared before campaign,
  // which creates the campaign in server's database, and before api, which needs its port;
  // campaign in turn must come before base.
  TestServer server;
  std::string campaign, base;
  rehearse::Api api;
  bool signed_in = false;
  json stations, agents, ballot;
  std::string race;
};

TEST(RehearsalAudit, FindsATallyThatDiffersFromItsStationsAndFiguresThatDifferFromTheSent) {
  FreshCampaign fresh;
  ASSERT_TRUE(fresh.signed_in);
  ASSERT_GE(fresh.stations.size(), 2u);
  ASSERT_FALSE(fresh.agents.empty());
  ASSERT_FALSE(fresh.ballot.empty());
  auto& api = fresh.api;
  const std::string& campaign = fresh.campaign;
  const std::string& base = fresh.base;
  const std::string& race = fresh.race;
  const json& stations = fresh.stations;
  const json& agents = fresh.agents;
  const json& ballot = fresh.ballot;

  DayPlan plan;
  rehearse::AuditInput input;
  input.campaign_id = campaign;
  input.race_id = race;
  input.workers = 1;
  // Two forms are planned and then sent straight to the service, each at its own station with 100
  // + i votes for the first ballot name, so the two differ. Only the stations used go into the
  // audit's register, each with just its id.
  for (int i = 0; i < 2; ++i) {
    rehearse::PlannedForm form;
    form.client_id = "audit-form-" + std::to_string(i);
    form.station_id = stations[i]["station_id"].get<int64_t>();
    form.agent_id = agents[0]["id"].get<std::string>();
    form.figures = {{ballot[0]["name"].get<std::string>(), 100 + i}, {"rejected_ballots", 3}};
    plan.forms.push_back(form);
    input.register_[form.station_id].id = form.station_id;
  }
  rehearse::Ledger ledger(plan);
  for (size_t i = 0; i < plan.forms.size(); ++i) {
    const auto& form = plan.forms[i];
    rehearse::Answer sent = api.send("POST", base + "/submissions",
                                     {{"agent_id", form.agent_id},
                                      {"station_id", form.station_id},
                                      {"campaign_race_id", race},
                                      {"form_data", form.figures},
                                      {"client_id", form.client_id}});
    ASSERT_EQ(sent.status, 201) << sent.text;
    // The answer's sequence and id are recorded as if the rehearsal client had sent the form, so
    // the audit can match each stored submission.
    ledger.forms[i] = acknowledged(sent.body["sequence"].get<int64_t>());
    ledger.forms[i].server_id = sent.body["id"].get<std::string>();
  }
  // With the tallies and figures untouched, the audit finds nothing.
  EXPECT_EQ(rehearse::audit_day(api, ledger, input).differences, std::vector<std::string>{});

  auto found = [](const rehearse::AuditResult& result, const std::string& text) {
    for (const std::string& difference : result.differences) {
      if (difference.find(text) != std::string::npos) return true;
    }
    return false;
  };
  // Wipes the national tally behind the service's back, and makes the plan claim 555 for form 1.
  // The stored and planned figures of that form then disagree, while form 0 still matches.
  fresh.server.service().context().db.with([&](storage::Database::Connection& db) {
    db.prepare(
          "UPDATE tallies SET candidate_votes = '{}' WHERE campaign_id = ? AND level = 'national'")
        .run({campaign});
  });
  plan.forms[1].figures[ballot[0]["name"].get<std::string>()] = 555;
  const rehearse::AuditResult result = rehearse::audit_day(api, ledger, input);
  EXPECT_TRUE(found(result, "national 0 tallies {}")) << json(result.differences).dump(1);
  EXPECT_TRUE(found(result, "form audit-form-1 holds the figures"))
      << json(result.differences).dump(1);
  EXPECT_FALSE(found(result, "audit-form-0"));
}

TEST(RehearsalAudit, AnotherClientsFormsAreCheckedWithTheDaysOwn) {
  FreshCampaign fresh;
  ASSERT_TRUE(fresh.signed_in);
  ASSERT_GE(fresh.stations.size(), 4u);
  auto& api = fresh.api;
  const std::string& campaign = fresh.campaign;
  const std::string& base = fresh.base;
  const std::string& race = fresh.race;
  const json& stations = fresh.stations;
  const std::string agent = fresh.agents[0]["id"];
  const std::string name = fresh.ballot[0]["name"];
  // Each entry mimics one listed by another client, keyed console-<station>, with the given votes,
  // one rejected ballot and no photo.
  auto entry = [&](int station, int votes) {
    return json{{"client_id", "console-" + std::to_string(station)},
                {"agent_id", agent},
                {"station_id", stations[station]["station_id"]},
                {"form_data", {{name, votes}, {"rejected_ballots", 1}}},
                {"photo_url", nullptr}};
  };
  // The other client sends two forms; a third it lists was never sent.
  const json sent = {entry(1, 120), entry(2, 130)};
  for (const json& form : sent) {
    json body = form;
    body["campaign_race_id"] = race;
    ASSERT_EQ(api.send("POST", base + "/submissions", body).status, 201);
  }
  const std::filesystem::path folder = make_temp_dir("other-forms");
  // Each audit starts from an empty plan and ledger, so the forms it checks come from the listed
  // file alone.
  auto audit = [&](const json& listed) {
    const std::string path = (folder / "forms.json").string();
    // The temporary stream is destroyed at the end of this statement, flushing and closing the
    // file before add_other_forms reads it.
    std::ofstream(path) << listed.dump();
    DayPlan plan;
    rehearse::Ledger ledger(plan);
    rehearse::AuditInput input;
    input.campaign_id = campaign;
    input.race_id = race;
    input.workers = 1;
    // An empty problem text means the file was read and its forms added.
    const std::string problem = rehearse::add_other_forms(path, 0, plan, ledger);
    EXPECT_EQ(problem, "");
    return rehearse::audit_day(api, ledger, input);
  };
  const rehearse::AuditResult honest = audit(sent);
  EXPECT_EQ(honest.differences, std::vector<std::string>{});
  EXPECT_EQ(honest.forms_checked, 2);
  EXPECT_EQ(honest.stations_checked, 2) << "their stations count their figures";

  // Listing a third form that was never sent must show up as acknowledged but not stored.
  json claimed = sent;
  claimed.push_back(entry(3, 140));
  const auto differences = audit(claimed).differences;
  ASSERT_FALSE(differences.empty());
  EXPECT_NE(json(differences).dump().find("console-3 was acknowledged but not stored"),
            std::string::npos)
      << json(differences).dump(1);

  DayPlan plan;
  rehearse::Ledger ledger(plan);
  // A missing file and a client_id that is not text are both refused with a problem text, and
  // neither adds a form to the ledger.
  EXPECT_NE(rehearse::add_other_forms((folder / "none.json").string(), 0, plan, ledger), "");
  std::ofstream(folder / "bad.json") << R"([{"client_id": 7}])";
  EXPECT_NE(rehearse::add_other_forms((folder / "bad.json").string(), 0, plan, ledger), "");
  EXPECT_TRUE(ledger.forms.empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tallyvane::testing
