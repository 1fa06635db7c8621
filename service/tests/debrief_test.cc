// The debrief report: the day's counted results beside the previous election
// and the campaign's own work, per ward.
#include <gtest/gtest.h>

#include <cmath>

#include "core/numbers.h"
#include "seed/catalogue.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Tests share the server_ and admin_ set up by AdminSuite, so changes that one test writes to the
// database stay for later tests.
class DebriefTest : public AdminSuite {
 protected:
  static std::string campaign_path(std::string_view campaign) {
    return "/api/tallyvane/campaigns/" + std::string(campaign);
  }
  // A non-200 status is recorded as a failure, but the body is still returned so the calling test
  // carries on and reports more.
  static json debrief(std::string_view campaign) {
    auto answer = server_->get(campaign_path(campaign) + "/debrief", admin_->access_token);
    EXPECT_EQ(answer.status, 200) << answer.text;
    return answer.body;
  }
  // Runs one statement with bound arguments straight on the service's database, bypassing the HTTP
  // API, so a test can rewrite ward_baselines between two reports.
  static void exec(const std::string& sql, std::vector<storage::Value> args) {
    server_->service().context().db.with(
        [&](storage::Database::Connection& db) { db.prepare(sql).run(args); });
  }
};

TEST_F(DebriefTest, TheElectionNightReportAgreesWithTheDashboardAndItsOwnWards) {
  const json report = debrief(seed::kPresident);
  auto dashboard = server_->get(campaign_path(seed::kPresident) + "/dashboard",
                                admin_->access_token);
  ASSERT_EQ(dashboard.status, 200);

  // The report and the dashboard must count stations the same way.
  EXPECT_EQ(report["stations_reported"], dashboard.body["progress"]["stations_reported"]);
  EXPECT_EQ(report["stations_total"], dashboard.body["progress"]["stations_total"]);
  EXPECT_GT(report["stations_reported"].get<int64_t>(), 0);
  EXPECT_EQ(report["snapshot"], false) << "counting is still going on";
  EXPECT_EQ(report["has_baseline"], true);
  EXPECT_EQ(report["support_status_collected"], true);
  EXPECT_GT(report["agents_deployed"].get<int64_t>(), 0);
  ASSERT_TRUE(report["turnout_delta_points"].is_number());
  // The overall delta is turnout minus the baseline turnout. For example, a baseline of 60 and a
  // delta of -2.5 give a turnout of 57.5. The 0.02 tolerance allows each figure to be rounded on
  // its own.
  EXPECT_NEAR(report["turnout_pct"].get<double>(),
              report["baseline_turnout_pct"].get<double>() +
                  report["turnout_delta_points"].get<double>(),
              0.02);
  ASSERT_FALSE(report["notes"].empty()) << "a provisional count says what is missing";
  // rfind(prefix, 0) == 0 is a starts-with test. The note begins with the missing and total
  // station counts formatted by grouped(), and any text after that is free.
  const int64_t missing =
      report["stations_total"].get<int64_t>() - report["stations_reported"].get<int64_t>();
  EXPECT_EQ(report["notes"][0].get<std::string>().rfind(
                grouped(missing) + " of " + grouped(report["stations_total"].get<int64_t>()) +
                    " stations have no counted result yet",
                0),
            0u)
      << report["notes"][0];

  int64_t votes = 0;
  int flagged = 0;
  // Ward votes must add up to the report total. Any flagged ward must have fallen at least 3
  // points and must have identified supporters.
  for (const json& ward : report["wards"]) {
    votes += ward["total_votes"].get<int64_t>();
    ASSERT_TRUE(ward["turnout_delta_points"].is_number()) << ward.dump();
    if (ward["under_delivered"].get<bool>()) {
      ++flagged;
      EXPECT_LE(ward["turnout_delta_points"].get<double>(), -3.0) << ward.dump();
      EXPECT_GT(ward["supporters_identified"].get<int64_t>(), 0) << ward.dump();
    }
    if (ward["total_votes"].get<int64_t>() > 0) {
      // Supporters per 100 votes is 100 × supporters / votes, for example 250 supporters over 5000
      // votes gives 5. It is only checked where votes are nonzero, which avoids dividing by zero.
      EXPECT_NEAR(ward["supporters_per_100_votes"].get<double>(),
                  100.0 * ward["supporters_identified"].get<double>() /
                      ward["total_votes"].get<double>(),
                  0.01);
    }
  }
  EXPECT_EQ(votes, report["total_votes"].get<int64_t>());
  EXPECT_GT(flagged, 0) << "the seed has wards that fell short";
}

TEST_F(DebriefTest, CampaignsWithoutABaselineOrSupporterListsSaySo) {
  struct Case {
    std::string_view campaign;
    bool has_baseline;
    bool supporters;
    bool snapshot;
  };
  // The three cases cover a campaign with neither baseline nor supporter lists, one with a
  // baseline only, and a finished election whose report is a snapshot.
  for (const Case& c : {Case{seed::kMcaKondele, false, false, false},
                        Case{seed::kGovernorNairobi, true, false, false},
                        Case{seed::kGovernorMombasa2022, true, true, true}}) {
    const json report = debrief(c.campaign);
    EXPECT_EQ(report["has_baseline"], c.has_baseline) << c.campaign;
    EXPECT_EQ(report["support_status_collected"], c.supporters) << c.campaign;
    EXPECT_EQ(report["snapshot"], c.snapshot) << c.campaign;
    // Without a baseline there is nothing to compare with, so every delta is null and no ward can
    // be flagged.
    if (!c.has_baseline) {
      EXPECT_TRUE(report["turnout_delta_points"].is_null()) << c.campaign;
      for (const json& ward : report["wards"]) {
        EXPECT_TRUE(ward["turnout_delta_points"].is_null()) << ward.dump();
        EXPECT_FALSE(ward["under_delivered"].get<bool>());
      }
    }
  }
  // A signed-in user who belongs to no campaign is refused with 403, not shown an empty report.
  auto outsider = server_->sign_in("nocampaigns@tallyvane.test");
  EXPECT_EQ(server_->get(campaign_path(seed::kPresident) + "/debrief", outsider.access_token).status,
            403);
}

TEST_F(DebriefTest, AWardIsComparedWithItsOwnPreviousTurnoutAndFlaggedOnlyWithEffortBehindIt) {
  // The by-election has no results: nothing to show until a form arrives.
  const json empty = debrief(seed::kMpKibraByElection);
  EXPECT_EQ(empty["stations_reported"], 0);
  EXPECT_TRUE(empty["wards"].empty());

  auto assignments = server_->get(campaign_path(seed::kMpKibraByElection) + "/assignments",
                                  admin_->access_token);
  // The first assignment supplies a station and an agent who is allowed to submit for it.
  ASSERT_FALSE(assignments.body["assignments"].empty());
  const json& post = assignments.body["assignments"][0];
  const int64_t station = post["station_id"].get<int64_t>();
  int64_t ward_id = 0, register_size = 0, ward_register = 0;
  // Reads the station's ward and register, then sums the register over every station in that ward.
  // That ward total is what the effort threshold below is measured against.
  server_->service().context().db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare("SELECT ward_id, registered_voters FROM stations WHERE id = ?");
    row.bind_all({station});
    ASSERT_TRUE(row.step());
    ward_id = row.int_at(0);
    register_size = row.int_at(1);
    auto ward = db.prepare("SELECT sum(registered_voters) FROM stations WHERE ward_id = ?");
    ward.bind_all({ward_id});
    ward.step();
    ward_register = ward.int_at(0);
  });
  // A known previous turnout of 80 % and a tenth of the ward canvassed.
  exec("UPDATE ward_baselines SET baseline_turnout_pct = 80, supporters_identified = ? "
       "WHERE campaign_id = ? AND ward_id = ?",
       {ward_register / 10, std::string(seed::kMpKibraByElection), ward_id});

  // For example, a register of 701 gives 350 votes, a turnout of about 49.93 %.
  const int64_t votes = register_size / 2;  // turnout 50 %, give or take rounding
  const std::vector<std::string> names =
      server_->first_race_candidates(std::string(seed::kMpKibraByElection));
  ASSERT_GE(names.size(), 2u);
  // The split is votes - votes/3 and votes/3, which always adds up to votes: 350 splits as 234 and
  // 116.
  json entry = {{"agent_id", post["agent_id"]},
                {"station_id", station},
                {"form_data", {{names[0], votes - votes / 3}, {names[1], votes / 3}}},
                {"client_id", "debrief-1"}};
  auto sent = server_->send_json("POST", campaign_path(seed::kMpKibraByElection) + "/submissions",
                                 entry, admin_->access_token);
  ASSERT_EQ(sent.status, 201) << sent.text;

  json report = debrief(seed::kMpKibraByElection);
  EXPECT_EQ(report["stations_reported"], 1);
  EXPECT_EQ(report["total_votes"], votes);
  ASSERT_EQ(report["wards"].size(), 1u);
  // Only one station has reported, so the ward turnout is computed over that station's register.
  // Its drop of about 30 points with 10 % canvassed must be flagged.
  const double turnout = 100.0 * static_cast<double>(votes) / static_cast<double>(register_size);
  json ward = report["wards"][0];
  EXPECT_EQ(ward["area_id"], ward_id);
  EXPECT_NEAR(ward["turnout_pct"].get<double>(), turnout, 0.01);
  EXPECT_NEAR(ward["turnout_delta_points"].get<double>(), turnout - 80, 0.01);
  EXPECT_EQ(ward["supporters_identified"], ward_register / 10);
  EXPECT_TRUE(ward["under_delivered"].get<bool>()) << ward.dump();
  EXPECT_NEAR(report["baseline_turnout_pct"].get<double>(), 80, 0.001);
  EXPECT_NEAR(report["turnout_delta_points"].get<double>(), turnout - 80, 0.01);

  // Table of the flag's edges: (previous turnout, supporters) -> flagged.
  struct Edge {
    double baseline;
    int64_t supporters;
    bool flagged;
  };
  // 5 % of the ward register, rounded up by adding 99 before dividing. A register of 4010 gives
  // (20050 + 99) / 100 = 201.
  const int64_t effort = (ward_register * 5 + 99) / 100;  // 5 % of the register
  // The edges place the flag between a fall of 2.5 and a fall of 3.5 points, and at exactly
  // `effort` supporters. effort - 1 is not flagged even after a 10-point fall, and a rise is never
  // flagged however many supporters there are.
  for (const Edge& edge : {Edge{turnout + 3.5, effort, true},
                           Edge{turnout + 2.5, effort, false},  // fell, but under 3 points
                           Edge{turnout + 10, effort - 1, false},  // too little effort behind it
                           Edge{turnout + 10, 0, false},
                           Edge{turnout - 10, ward_register, false}}) {  // rose
    exec("UPDATE ward_baselines SET baseline_turnout_pct = ?, supporters_identified = ? "
         "WHERE campaign_id = ? AND ward_id = ?",
         {edge.baseline, edge.supporters, std::string(seed::kMpKibraByElection), ward_id});
    // The report is fetched again after each update because the flag is derived from
    // ward_baselines each time, not stored.
    ward = debrief(seed::kMpKibraByElection)["wards"][0];
    EXPECT_EQ(ward["under_delivered"].get<bool>(), edge.flagged)
        << edge.baseline << " / " << edge.supporters << ": " << ward.dump();
  }
}

}  // namespace
}  // namespace tallyvane::testing
