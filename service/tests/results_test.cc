// The results engine: seeded counting campaigns, what a submission derives,
// the dashboard snapshot and its live stream.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "results/intake.h"
#include "results/review.h"
#include "results/ocr.h"
#include "seed/catalogue.h"
#include "tests/sse_client.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using storage::Database;

// The four campaign ids are copied into std::string so they can be joined into request paths and
// bound as SQL arguments. The checks below expect Mombasa to be fully reported and the Kibra
// by-election to have no results at all.
const std::string kPresident(seed::kPresident);
const std::string kGovernor(seed::kGovernorNairobi);
const std::string kMombasa(seed::kGovernorMombasa2022);
const std::string kKibra(seed::kMpKibraByElection);

// All helpers are static and reach the one server_ through ctx(), so every test in this suite
// works on the same database and change feed. Each test that submits uses its own Kibra station
// index (0 to 5), so the stations they report on differ.
class ResultsTest : public AdminSuite {
 protected:
  // Gives direct access to the service's database, change feed and stream limits, without going
  // through HTTP.
  static routes::ServiceContext& ctx() { return server_->service().context(); }

  // Runs one query and returns the first column of its first row as an integer. It serves for
  // counts, for sums and for reading a single id or figure.
  static int64_t count(const std::string& sql, const std::vector<storage::Value>& args = {}) {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(sql);
      row.bind_all(args);
      row.step();
      return row.int_at(0);
    });
  }

  // Returns the first column of the first row as text, or an empty string when the query yields no
  // row.
  static std::string text(const std::string& sql, const std::vector<storage::Value>& args = {}) {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(sql);
      row.bind_all(args);
      return row.step() ? row.text_at(0) : std::string();
    });
  }

  // Submits through the engine inside one transaction, as intake does.
  static results::AcceptedSubmission submit(const results::SubmissionInput& input) {
    // The transaction is the reason for this helper: when accept_submission throws, nothing it
    // wrote is kept. InvalidSubmissionsAreRefusedAndLeaveNothingBehind depends on this when it
    // checks that the submission count is unchanged. The time comes from the test clock, not the
    // wall clock.
    return ctx().db.with([&](Database::Connection& db) {
      return db.transaction([&] {
        return results::accept_submission(db, ctx().changes, input, server_->clock().now_ms());
      });
    });
  }

  // Fetches the dashboard as the admin. `query` is added verbatim, so it must start with "?", as
  // in "?race=...". A status other than 200 is recorded as a failure, but the body is still
  // returned so the caller can go on.
  static json snapshot(const std::string& campaign, const std::string& query = "") {
    auto answer =
        server_->get("/api/tallyvane/campaigns/" + campaign + "/dashboard" + query, admin_->access_token);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
  }

  // A Kibra station of the by-election (which has no results yet) and the
  // agent assigned to it.
  struct Pick {
    // Id of the station at the chosen position among the Kibra assignments, ordered by station id.
    int64_t station_id;
    std::string agent_id;
  };
  // Picks the index-th Kibra assignment: OFFSET skips `index` rows of the station-ordered list, so
  // index 0 is the lowest station id.
  static Pick kibra_station(int index) {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(
          "SELECT station_id, agent_id FROM assignments WHERE campaign_id = ? "
          "ORDER BY station_id LIMIT 1 OFFSET ?");
      row.bind_all({kKibra, int64_t{index}});
      row.step();
      return Pick{row.int_at(0), row.text_at(1)};
    });
  }

  // Builds a Kibra submission whose form_data maps candidate names to votes. The key "rejected" is
  // stored as rejected_ballots, as the derivation test shows. Each call takes the next client id
  // ("client-1", "client-2", ...), so no two inputs share one, even when their figures are the
  // same.
  static results::SubmissionInput kibra_input(const Pick& pick, json votes) {
    results::SubmissionInput input;
    input.campaign_id = kKibra;
    input.station_id = pick.station_id;
    input.agent_id = pick.agent_id;
    // The serial is incremented before use, so ids start at "client-1".
    input.client_id = "client-" + std::to_string(++client_serial_);
    input.photo_url = "forms/test.jpg";
    input.form_data = std::move(votes);
    return input;
  }

  // Name of the n-th Kibra candidate by sort_order: 0 is the first on the ballot, 1 the second.
  static std::string kibra_candidate(int n) {
    return text("SELECT name FROM candidates WHERE race_id = 'race-mp-kibra-by-election' "
                "ORDER BY sort_order LIMIT 1 OFFSET ?",
                {int64_t{n}});
  }

  // The access token travels as a query parameter. `extra` is added after it, so it has to begin
  // with "&".
  static std::string stream_path(const std::string& campaign, const std::string& token,
                                 const std::string& extra = "") {
    return "/api/tallyvane/campaigns/" + campaign + "/dashboard/stream?access_token=" + token +
           extra;
  }

  // Shared by every test in the suite, so client ids stay unique across the whole run.
  static int client_serial_;
};
int ResultsTest::client_serial_ = 0;

// --- The seeded counting campaigns -----------------------------------------

TEST_F(ResultsTest, CountingCampaignsVoteTodayAndYesterdayWithAboutTwoThirdsReported) {
  // The test clock is 2026-12-13 12:00 in Nairobi.
  EXPECT_EQ(text("SELECT election_date FROM campaigns WHERE id = ?", {kPresident}), "2026-12-13");
  // The governor campaign's election date is the day before the president's.
  EXPECT_EQ(text("SELECT election_date FROM campaigns WHERE id = ?", {kGovernor}), "2026-12-12");
  // Each case bounds the reported share (stations_reported / stations_total), inclusive at both
  // ends. For example, Kibra with 0 reported gives a share of 0, which lies within [0, 0]. Mombasa
  // must have every station reported.
  struct Case {
    std::string campaign;
    double low, high;
  } cases[] = {{kPresident, 0.6, 0.75}, {kGovernor, 0.6, 0.78}, {kMombasa, 1.0, 1.0}, {kKibra, 0, 0}};
  for (const Case& c : cases) {
    const json progress = snapshot(c.campaign)["progress"];
    const double share = progress["stations_reported"].get<double>() /
                         progress["stations_total"].get<double>();
    EXPECT_GE(share, c.low) << c.campaign;
    EXPECT_LE(share, c.high) << c.campaign;
  }
  // More than 6000 stations, so the share bounds above are checked over a large set.
  EXPECT_GT(snapshot(kPresident)["progress"]["stations_total"].get<int>(), 6000);
  // Arrivals are spread over the counting hours, none in the future.
  EXPECT_EQ(count("SELECT count(*) FROM submissions WHERE submitted_ms > ?",
                  {server_->clock().now_ms()}),
            0);
  // Integer division by 3600000 puts each arrival into an hour bucket. For example, 5·3600000 + 10
  // ms falls in bucket 5. At least 12 distinct buckets means the presidential arrivals spread over
  // at least twelve hours.
  EXPECT_GE(count("SELECT count(DISTINCT submitted_ms / 3600000) FROM submissions "
                  "WHERE campaign_id = ?",
                  {kPresident}),
            12);
}

TEST_F(ResultsTest, PresidentialBallotHasEightCandidatesInEveryCounty) {
  EXPECT_EQ(count("SELECT count(*) FROM candidates WHERE race_id = 'race-president-2027'"), 8);
  const json counties = snapshot(kPresident)["county_tallies"];
  ASSERT_EQ(counties.size(), 47u);
  for (const json& county : counties) {
    EXPECT_EQ(county["level"], "county");
    EXPECT_GT(county["stations_reported"].get<int>(), 0) << county["area_name"];
    int candidates = 0;
    for (auto it = county["candidate_votes"].begin(); it != county["candidate_votes"].end(); ++it) {
      // Every key except rejected_ballots is a candidate. The bool adds 0 or 1 to the count.
      candidates += it.key() != "rejected_ballots";
    }
    EXPECT_EQ(candidates, 8) << county["area_name"];
  }
}

// A station belongs to one ward, one constituency, one county and the nation. So at each level the
// tally rows must add up to the same station count and vote total as station_results. A station
// counted twice, or not at all, at any level breaks the equality.
TEST_F(ResultsTest, TalliesAreTheSumOfStationResultsAtEveryLevel) {
  for (const std::string& campaign : {kPresident, kGovernor, kMombasa}) {
    const int64_t stations = count("SELECT count(*) FROM station_results WHERE campaign_id = ?", {campaign});
    const int64_t votes =
        count("SELECT sum(total_votes) FROM station_results WHERE campaign_id = ?", {campaign});
    // The level names here must match the `level` values stored in tallies; an unknown level would
    // sum to zero rows.
    for (const char* level : {"national", "county", "constituency", "ward"}) {
      EXPECT_EQ(count("SELECT sum(stations_reported) FROM tallies WHERE campaign_id = ? AND level = ?",
                      {campaign, std::string(level)}),
                stations)
          << campaign << " " << level;
      EXPECT_EQ(count("SELECT sum(total_votes) FROM tallies WHERE campaign_id = ? AND level = ?",
                      {campaign, std::string(level)}),
                votes)
          << campaign << " " << level;
    }
    // Every counted result belongs to the station's first active submission.
    EXPECT_EQ(count("SELECT count(*) FROM station_results r JOIN submissions s "
                    "ON s.id = r.submission_id WHERE r.campaign_id = ? AND s.is_active = 0",
                    {campaign}),
              0);
  }
}

// The presidential campaign must show every OCR status and both conflict types. The closed Mombasa
// campaign must show none left open.
TEST_F(ResultsTest, SeededReviewWorkIsOpenWhileCountingAndSettledWhenClosed) {
  for (const char* status : {"completed", "manual_review", "confirmed", "failed"}) {
    EXPECT_GT(count("SELECT count(*) FROM ocr_results WHERE campaign_id = ? AND status = ?",
                    {kPresident, std::string(status)}),
              0)
        << status;
  }
  for (const char* type : {"vote_discrepancy", "duplicate_station"}) {
    EXPECT_GT(count("SELECT count(*) FROM conflicts WHERE campaign_id = ? AND conflict_type = ?",
                    {kPresident, std::string(type)}),
              0)
        << type;
  }
  const json president = snapshot(kPresident);
  EXPECT_GT(president["pending_conflicts"].get<int>(), 0);
  EXPECT_GT(president["alert_summary"]["unresolved"].get<int>(), 0);
  EXPECT_GT(president["alert_summary"]["critical"].get<int>(), 0);
  // Expects exactly ten recent alerts for a campaign that has many.
  EXPECT_EQ(president["recent_alerts"].size(), 10u);
  // Some presidential submissions are not yet synced.
  EXPECT_LT(president["submissions"]["synced"], president["submissions"]["total"]);

  const json closed = snapshot(kMombasa);
  EXPECT_EQ(closed["pending_conflicts"], 0);
  EXPECT_EQ(closed["alert_summary"]["unresolved"], 0);
  // In the closed campaign, every reading is either confirmed or failed.
  EXPECT_EQ(count("SELECT count(*) FROM ocr_results WHERE campaign_id = ? "
                  "AND status NOT IN ('confirmed', 'failed')",
                  {kMombasa}),
            0);
}

// --- The snapshot ------------------------------------------------------------

TEST_F(ResultsTest, SnapshotFiguresComeFromTheStoredResults) {
  // Each figure in the snapshot is checked against a direct SQL count over the same campaign.
  const json body = snapshot(kPresident);
  EXPECT_EQ(body["submissions"]["total"],
            count("SELECT count(*) FROM submissions WHERE campaign_id = ?", {kPresident}));
  EXPECT_EQ(body["agents"]["total"],
            count("SELECT count(*) FROM agents WHERE campaign_id = ?", {kPresident}));
  EXPECT_EQ(body["agents"]["deployed"],
            count("SELECT count(*) FROM agents WHERE campaign_id = ? AND status = 'deployed'",
                  {kPresident}));
  EXPECT_EQ(body["pending_conflicts"],
            count("SELECT count(*) FROM conflicts WHERE campaign_id = ? AND status = 'pending'",
                  {kPresident}));
  // Adding stations_reported over the counties must give the national progress figure.
  int64_t reported = 0;
  for (const json& county : body["county_tallies"]) reported += county["stations_reported"].get<int64_t>();
  EXPECT_EQ(body["progress"]["stations_reported"], reported);
  // Counties are expected in area order, so position 46 holds area 47.
  const json nairobi = body["county_tallies"][46];
  EXPECT_EQ(nairobi["area_id"], 47);
  EXPECT_EQ(nairobi["area_name"], "Nairobi");
  // The tolerance of 0.05 percentage points allows for turnout being rounded in the snapshot.
  EXPECT_NEAR(nairobi["turnout_pct"].get<double>(),
              100.0 * nairobi["total_votes"].get<double>() / nairobi["registered_voters"].get<double>(),
              0.05);
  // The race filter names the same (only) race: the same tallies.
  EXPECT_EQ(snapshot(kPresident, "?race=race-president-2027")["county_tallies"], body["county_tallies"]);

  // A campaign with no submissions: totals are zero, but the station register is already known,
  // and there are no tallies or alerts yet.
  const json pre = snapshot(std::string(seed::kSlateSenatorKiambu));
  EXPECT_EQ(pre["submissions"]["total"], 0);
  EXPECT_GT(pre["progress"]["stations_total"].get<int>(), 0);
  EXPECT_TRUE(pre["county_tallies"].empty());
  EXPECT_TRUE(pre["recent_alerts"].empty());
}

// No token gives 401. A token whose account may not see the campaign gives 403. A race belonging
// to another campaign, or an unknown campaign, gives 404.
TEST_F(ResultsTest, SnapshotRefusals) {
  const Session agent = server_->sign_in("agent@tallyvane.test");
  struct Case {
    std::string path, token;
    int status;
  } cases[] = {
      {"/api/tallyvane/campaigns/" + kPresident + "/dashboard", "", 401},
      {"/api/tallyvane/campaigns/" + kGovernor + "/dashboard", agent.access_token, 403},
      {"/api/tallyvane/campaigns/" + kPresident + "/dashboard?race=race-governor-nairobi-2027",
       admin_->access_token, 404},
      {"/api/tallyvane/campaigns/cmp-none/dashboard", admin_->access_token, 404},
  };
  for (const Case& c : cases) EXPECT_EQ(server_->get(c.path, c.token).status, c.status) << c.path;
}

// --- Derivation ----------------------------------------------------------------

TEST_F(ResultsTest, SubmissionIsStoredReadCountedAndSecondReportBecomesAConflict) {
  // Uses assignment 0. The figures registered/3 and registered/4 keep the total below the
  // register. For example, 600 registered gives a = 200 and b = 150, so the total is 200 + 150 + 3
  // = 353. This avoids the turnout alert that VotesAboveTheRegisterRaiseACriticalAlert triggers.
  const Pick pick = kibra_station(0);
  const std::string first_name = kibra_candidate(0), second_name = kibra_candidate(1);
  const int64_t registered =
      count("SELECT registered_voters FROM stations WHERE id = ?", {pick.station_id});
  const int64_t a = registered / 3, b = registered / 4;
  const json before = snapshot(kKibra);

  auto first = submit(kibra_input(pick, {{first_name, a}, {second_name, b}, {"rejected", 3}}));
  EXPECT_EQ(first.record["station_id"], pick.station_id);
  EXPECT_EQ(first.record["is_active"], true);
  EXPECT_EQ(first.record["sync_status"], "synced");
  EXPECT_EQ(first.record["form_data"]["rejected_ballots"], 3);
  EXPECT_FALSE(first.conflict_id.has_value());
  const std::string ocr_status =
      text("SELECT status FROM ocr_results WHERE id = ?", {first.ocr_result_id});
  // The form reading may or may not land below the review threshold, so either status is accepted.
  EXPECT_TRUE(ocr_status == "completed" || ocr_status == "manual_review") << ocr_status;

  const json after = snapshot(kKibra);
  EXPECT_EQ(after["submissions"]["total"].get<int>(), before["submissions"]["total"].get<int>() + 1);
  // Kibra had no reported stations before, so this first report makes it exactly one, and only one
  // county has a tally.
  EXPECT_EQ(after["progress"]["stations_reported"], 1);
  ASSERT_EQ(after["county_tallies"].size(), 1u);
  const json nairobi = after["county_tallies"][0];
  EXPECT_EQ(nairobi["candidate_votes"][first_name], a);
  EXPECT_EQ(nairobi["candidate_votes"]["rejected_ballots"], 3);
  EXPECT_EQ(nairobi["total_votes"], a + b + 3);

  // Another agent reports different figures for the same station.
  results::SubmissionInput rival = kibra_input(pick, {{first_name, a - 40}, {second_name, b}});
  // Same station and client serial scheme, but submitted under the agent of assignment 5 with 40
  // fewer votes for the first candidate. This must open a pending vote_discrepancy conflict that
  // points back at the first submission.
  rival.agent_id = kibra_station(5).agent_id;
  auto second = submit(rival);
  ASSERT_TRUE(second.conflict_id.has_value());
  EXPECT_EQ(text("SELECT conflict_type || '/' || status || '/' || is_same_agent FROM conflicts "
                 "WHERE id = ?",
                 {*second.conflict_id}),
            "vote_discrepancy/pending/0");
  EXPECT_EQ(text("SELECT original_id FROM conflicts WHERE id = ?", {*second.conflict_id}), first.id);
  // The rival submission stays active while its conflict waits.
  EXPECT_EQ(second.record["is_active"], true);
  const json conflicted = snapshot(kKibra);
  EXPECT_EQ(conflicted["pending_conflicts"], 1);
  // The first report keeps counting until someone decides.
  EXPECT_EQ(conflicted["county_tallies"][0]["candidate_votes"][first_name], a);
  EXPECT_EQ(conflicted["progress"]["stations_reported"], 1);

  // The first agent presses send twice on the same figures: settled at once.
  auto again = submit(kibra_input(pick, {{first_name, a}, {second_name, b}, {"rejected", 3}}));
  ASSERT_TRUE(again.conflict_id.has_value());
  EXPECT_EQ(text("SELECT conflict_type || '/' || status FROM conflicts WHERE id = ?",
                 {*again.conflict_id}),
            "duplicate_station/auto_resolved");
  EXPECT_EQ(count("SELECT is_active FROM submissions WHERE id = ?", {again.id}), 0);
  // Two audit rows are written for the automatically settled conflict.
  EXPECT_EQ(count("SELECT count(*) FROM conflict_audit WHERE conflict_id = ?", {*again.conflict_id}), 2);
  EXPECT_EQ(snapshot(kKibra)["pending_conflicts"], 1);
}

TEST_F(ResultsTest, InvalidSubmissionsAreRefusedAndLeaveNothingBehind) {
  const Pick pick = kibra_station(1);
  const std::string name = kibra_candidate(0);
  // A presidential station outside constituency 278, used as the station outside Kibra's
  // constituency.
  const int64_t president_station =
      count("SELECT station_id FROM assignments WHERE campaign_id = ? AND station_id NOT IN "
            "(SELECT id FROM stations WHERE constituency_id = 278) LIMIT 1",
            {kPresident});
  struct Case {
    const char* what;
    results::SubmissionInput input;
  };
  // Each case breaks one rule while the rest of the input stays as valid as kibra_input makes it.
  std::vector<Case> cases;
  cases.push_back({"negative votes", kibra_input(pick, {{name, -1}})});
  cases.push_back({"fractional votes", kibra_input(pick, {{name, 10.5}})});
  cases.push_back({"no candidate", kibra_input(pick, {{"rejected", 4}})});
  cases.push_back({"empty form", kibra_input(pick, json::object())});
  // The station comes from another constituency and no agent is given.
  cases.push_back({"station outside the constituency", kibra_input({president_station, ""}, {{name, 5}})});
  auto unknown_race = kibra_input(pick, {{name, 5}});
  unknown_race.race_id = "race-president-2027";
  cases.push_back({"race of another campaign", unknown_race});
  auto unknown_agent = kibra_input(pick, {{name, 5}});
  unknown_agent.agent_id = "agt-president-2027-1";
  cases.push_back({"agent of another campaign", unknown_agent});
  // Counts every submission, not only Kibra's, so any row written by a refused case shows up.
  const int64_t stored = count("SELECT count(*) FROM submissions");
  for (const Case& c : cases) {
    // Each input must be refused with InvalidSubmission. The transaction in submit discards
    // anything written before the throw.
    EXPECT_THROW(submit(c.input), results::InvalidSubmission) << c.what;
  }
  EXPECT_EQ(count("SELECT count(*) FROM submissions"), stored);
}

TEST_F(ResultsTest, VotesAboveTheRegisterRaiseACriticalAlert) {
  // Uses assignment 2, so it does not touch the stations reported in the other tests.
  const Pick pick = kibra_station(2);
  const int64_t registered =
      count("SELECT registered_voters FROM stations WHERE id = ?", {pick.station_id});
  // The json value converts to int through its implicit conversion.
  const int before = snapshot(kKibra)["alert_summary"]["critical"];
  const auto counted = [&] {
    return count("SELECT count(*) FROM station_results WHERE campaign_id = ? AND station_id = ?",
                 {std::string(kKibra), pick.station_id});
  };
  // Twenty-five votes more than the register for one candidate. With 500 registered, that is 525
  // votes.
  const json figures = {{kibra_candidate(0), registered + 25}};
  const auto sent = submit(kibra_input(pick, figures));
  const json after = snapshot(kKibra);
  // Exactly one new critical alert, and it is the newest: a turnout_spike on this station.
  EXPECT_EQ(after["alert_summary"]["critical"].get<int>(), before + 1);
  EXPECT_EQ(after["recent_alerts"][0]["alert_type"], "turnout_spike");
  EXPECT_EQ(after["recent_alerts"][0]["station_id"], pick.station_id);
  // Kept and sent to a person, but held out of the tally until confirmed.
  EXPECT_EQ(count("SELECT count(*) FROM submissions WHERE id = ?", {sent.id}), 1);
  EXPECT_EQ(text("SELECT status FROM ocr_results WHERE id = ?", {sent.ocr_result_id}),
            "manual_review");
  // The submission is stored and sent to review, but it contributes no station_results row yet.
  EXPECT_EQ(counted(), 0);
  ctx().db.with([&](Database::Connection& db) {
    db.transaction([&] {
      // With the figures of the paper form: the reader may have misread one.
      results::confirm_form(db, ctx().changes, sent.ocr_result_id, "usr-admin", figures,
                            server_->clock().now_ms());
    });
  });
  // Confirming the reading with the same figures makes the station count, with the full total
  // above the register.
  EXPECT_EQ(counted(), 1);
  EXPECT_EQ(count("SELECT total_votes FROM station_results WHERE campaign_id = ? AND station_id = ?",
                  {std::string(kKibra), pick.station_id}),
            registered + 25);
}

TEST(FormReaderTest, MisreadsAreCaughtByTheFormsArithmeticAndSentToAPerson) {
  // The form adds up: 214 + 186 + 47 = 447 valid votes, and 447 + 5 rejected = 452 cast, which is
  // within 700 registered. So its arithmetic check has no errors.
  const json form = {{"station_name", "Test"},
                     {"station_code", "047/278/0101"},
                     {"candidate_votes",
                      {{{"candidate_name", "A"}, {"votes", 214}},
                       {{"candidate_name", "B"}, {"votes", 186}},
                       {{"candidate_name", "C"}, {"votes", 47}}}},
                     {"registered_voters", 700},
                     {"total_votes_cast", 452},
                     {"valid_votes", 447},
                     {"rejected_ballots", 5},
                     {"disputed_ballots", 0}};
  ASSERT_TRUE(results::check_form_arithmetic(form).empty());
  int misread = 0, review = 0;
  // read_form takes an explicit seed, so these 1000 readings are the same on every run. For each
  // one, the test compares the candidate votes read with those on the form.
  for (uint64_t seed = 1; seed <= 1000; ++seed) {
    const results::OcrReading reading = results::read_form(form, seed, true);
    const bool changed = reading.extracted_data["candidate_votes"] != form["candidate_votes"];
    misread += changed;
    review += reading.status == "manual_review";
    // A reading passes validation only when the candidate votes came through unchanged. A misread
    // must fail the sum check, whose error comes first.
    EXPECT_EQ(reading.validation_passed, !changed) << seed;
    if (changed) {
      EXPECT_EQ(reading.status, "manual_review");
      EXPECT_LT(reading.confidence, results::kReviewBelow);
      EXPECT_EQ(reading.validation_errors[0]["code"], "sum_mismatch");
    } else {
      // For a correct reading, the status follows the confidence alone: "completed" at or above
      // kReviewBelow, "manual_review" below it.
      EXPECT_EQ(reading.status == "completed", reading.confidence >= results::kReviewBelow);
    }
  }
  // A small share: around 7 % misread, around 12 % for a person in all.
  EXPECT_GT(misread, 35);
  EXPECT_LT(misread, 110);
  // More readings go to review than are misread, because low confidence alone also sends a correct
  // reading to a person.
  EXPECT_GT(review, misread);
  EXPECT_LT(review, 180);

  // With the last argument false, the reading goes to review with photo_missing as its first
  // error.
  const results::OcrReading blind = results::read_form(form, 7, false);
  EXPECT_EQ(blind.status, "manual_review");
  EXPECT_EQ(blind.validation_errors[0]["code"], "photo_missing");

  json over = form;
  // 452 votes cast against 400 registered makes exceeds_registered the first error.
  over["registered_voters"] = 400;
  EXPECT_EQ(results::check_form_arithmetic(over)[0]["code"], "exceeds_registered");
}

// --- The stream ----------------------------------------------------------------

TEST_F(ResultsTest, StreamSendsASnapshotAtOnceAndAnotherOnEveryChange) {
  // The stream must answer 200 with an event-stream content type and send a snapshot event
  // straight away, before any change.
  SseClient stream(server_->port(), stream_path(kKibra, admin_->access_token));
  ASSERT_EQ(stream.status(), 200);
  EXPECT_NE(stream.head().find("Content-Type: text/event-stream"), std::string::npos);
  auto first = stream.next_event();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["type"], "snapshot");
  const int before = (*first)["payload"]["submissions"]["total"];

  // Uses assignment 3. submit records the change in ctx().changes, which is what pushes the new
  // event.
  submit(kibra_input(kibra_station(3), {{kibra_candidate(0), 120}, {kibra_candidate(1), 90}}));
  auto pushed = stream.next_event();
  ASSERT_TRUE(pushed.has_value());
  EXPECT_EQ((*pushed)["payload"]["submissions"]["total"].get<int>(), before + 1);
  // The pushed payload must be identical to what a plain GET returns at that moment.
  EXPECT_EQ((*pushed)["payload"], snapshot(kKibra));
}

TEST_F(ResultsTest, StreamFiltersByRaceAndRefusesWithoutAValidToken) {
  // The race filter is passed after the token, so it begins with "&".
  SseClient raced(server_->port(), stream_path(kPresident, admin_->access_token,
                                                "&race=race-president-2027"));
  auto event = raced.next_event();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ((*event)["payload"]["county_tallies"].size(), 47u);

  const Session agent = server_->sign_in("agent@tallyvane.test");
  const std::string secret = "not-a-real-token-value";
  struct Case {
    std::string path;
    // The cases cover no token at all, a token the service does not know, an account without
    // access to the governor campaign, and an unknown race. Each must be refused before any stream
    // opens.
    int status;
  } cases[] = {
      {"/api/tallyvane/campaigns/" + kPresident + "/dashboard/stream", 401},
      {stream_path(kPresident, secret), 401},
      {stream_path(kGovernor, agent.access_token), 403},
      {stream_path(kPresident, admin_->access_token, "&race=race-x"), 404},
  };
  for (const Case& c : cases) {
    SseClient refused(server_->port(), c.path);
    EXPECT_EQ(refused.status(), c.status) << c.path;
    // The answer is a JSON error, never an event stream, and never echoes the token.
    EXPECT_EQ(refused.head().find("text/event-stream"), std::string::npos);
    // No event may arrive within 200 ms on a refused connection.
    EXPECT_FALSE(refused.next_event(200).has_value());
  }
}

TEST_F(ResultsTest, ClosedStreamsAreReleasedAtOnce) {
  // Streams of earlier tests are closed by their clients; let the service see them go first.
  for (int i = 0; i < 500 && ctx().changes.open_streams() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const size_t open_before = ctx().changes.open_streams();
  {
    SseClient stream(server_->port(), stream_path(kKibra, admin_->access_token));
    ASSERT_TRUE(stream.next_event().has_value());
    EXPECT_EQ(ctx().changes.open_streams(), open_before + 1);
  }
  // Released on the peer's close, not at the next keep-alive 15 s later.
  for (int i = 0; i < 500 && ctx().changes.open_streams() > open_before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ctx().changes.open_streams(), open_before);
}

TEST_F(ResultsTest, HundredsOfStreamsDoNotStarveOtherRequestsAndAllSeeAChange) {
  // Three hundred streams, all under the admin's single session.
  constexpr int kStreams = 300;
  // One session holds them all here; the caps per session and account are
  // another test's.
  const routes::StreamLimits limits = ctx().stream_limits;
  ctx().stream_limits = {.per_session = kStreams, .per_account = kStreams, .total = 1536};
  std::vector<std::unique_ptr<SseClient>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(
        std::make_unique<SseClient>(server_->port(), stream_path(kKibra, admin_->access_token)));
  }
  int opened = 0;
  // Each stream gets up to 30 s for its first snapshot, since 300 connections are opened at once.
  for (auto& stream : streams) opened += stream->next_event(30000).has_value();
  EXPECT_EQ(opened, kStreams);

  // Ordinary requests are still answered while every stream is open.
  EXPECT_EQ(server_->get("/api/tallyvane/campaigns", admin_->access_token).status, 200);
  EXPECT_EQ(snapshot(kPresident)["county_tallies"].size(), 47u);

  // Uses assignment 4. The expected total is read after the submit, so it already includes this
  // submission.
  submit(kibra_input(kibra_station(4), {{kibra_candidate(0), 50}}));
  const int expected = snapshot(kKibra)["submissions"]["total"];
  int updated = 0;
  for (auto& stream : streams) {
    auto event = stream->next_event(30000);
    // A stream counts only when its next event carries that new total.
    updated += event && (*event)["payload"]["submissions"]["total"] == expected;
  }
  EXPECT_EQ(updated, kStreams);
  streams.clear();
  // Waits up to 10 s. The check is against zero, not against a baseline, so no other stream may
  // still be open.
  for (int i = 0; i < 1000 && ctx().changes.open_streams() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ctx().changes.open_streams(), 0u);
  ctx().stream_limits = limits;
}

// A stream of `campaign` opened with `token` that has delivered its first snapshot.
std::unique_ptr<SseClient> open_stream(TestServer& server, const std::string& campaign,
                                       const std::string& token) {
  auto stream = std::make_unique<SseClient>(
      server.port(), "/api/tallyvane/campaigns/" + campaign + "/dashboard/stream?access_token=" +
                         token);
  EXPECT_EQ(stream->status(), 200);
  EXPECT_TRUE(stream->next_event().has_value());
  return stream;
}

TEST(DashboardStreams, StreamsAreCappedPerSessionAndAccountWith429) {
  // A server of its own, so these caps and sessions do not meet the shared suite's streams.
  TestServer server;
  // Caps of 2 per session, 3 per account and 5 in all. Trace: `first` opens 2, and its third is
  // refused by the session cap. `second` brings the admin account to 3, and its next is refused by
  // the account cap. `other` opens 2, bringing the total to 5. `other_again` is then refused by
  // the total cap, even though its session and account are below theirs.
  server.service().context().stream_limits = {.per_session = 2, .per_account = 3, .total = 5};
  const Session first = server.sign_in("admin@tallyvane.test");
  const Session second = server.sign_in("admin@tallyvane.test");
  const Session other = server.sign_in("viewer@tallyvane.test");
  const Session other_again = server.sign_in("viewer@tallyvane.test");
  struct Case {
    const char* name;
    const Session* who;
    int status;
  };
  const std::vector<Case> cases = {
      {"first of a session", &first, 200},   {"second of a session", &first, 200},
      {"past the session's cap", &first, 429}, {"another session of the account", &second, 200},
      {"past the account's cap", &second, 429}, {"another account", &other, 200},
      {"another account again", &other, 200},  {"past the service's cap", &other_again, 429},
  };
  std::vector<std::unique_ptr<SseClient>> open;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = std::make_unique<SseClient>(
        server.port(), "/api/tallyvane/campaigns/" + kPresident +
                           "/dashboard/stream?access_token=" + c.who->access_token);
    EXPECT_EQ(stream->status(), c.status) << stream->head();
    if (c.status == 200) {
      EXPECT_TRUE(stream->next_event().has_value());
    }
    // Refused clients are kept too. The later cases show they take up no place.
    open.push_back(std::move(stream));
  }
  // Ordinary requests are still answered, and a closed stream frees its place.
  EXPECT_EQ(server.get("/api/tallyvane/campaigns", first.access_token).status, 200);
  open.clear();
  // Waits up to 5 s for every closed stream to be released. open_stream then checks that the first
  // session can open one again.
  for (int i = 0; i < 500 && server.service().context().changes.open_streams() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  open_stream(server, kPresident, first.access_token);
}

TEST(DashboardStreams, AStreamEndsWhenItsAccessGoesAndSaysSoWhenTheServiceStops) {
  TestServer server;
  auto& ctx = server.service().context();
  const Session revoked = server.sign_in("admin@tallyvane.test");
  const Session removed = server.sign_in("admin@tallyvane.test");
  const Session expiring = server.sign_in("admin@tallyvane.test");
  auto revoked_stream = open_stream(server, kKibra, revoked.access_token);
  auto removed_stream = open_stream(server, kKibra, removed.access_token);
  // Three admin sessions: two on Kibra and one on the president's campaign. Each will lose its
  // access in a different way.
  auto expiring_stream = open_stream(server, kPresident, expiring.access_token);
  // A change reaches each stream as a snapshot while its access holds, and
  // ends it once its access has gone.
  const auto change = [&](const std::string& campaign) { ctx.changes.mark_changed(campaign); };

  // The session is revoked: a spent refresh token presented again.
  auto rotated = server.post_json("/api/tallyvane/desktop/refresh",
                                  json{{"refresh_token", revoked.refresh_token}}.dump());
  ASSERT_EQ(rotated.status, 200);
  // The test clock moves past the repeat window plus 1 s, so presenting the spent refresh token
  // again counts as reuse. The refresh is refused with 401.
  server.clock().advance_ms(auth::kRefreshRepeatWindowMs + 1000);
  auto reused = server.post_json("/api/tallyvane/desktop/refresh",
                                 json{{"refresh_token", revoked.refresh_token}}.dump());
  ASSERT_EQ(reused.status, 401);
  change(kKibra);
  // Waits 3 s and expects no event, because the stream has ended.
  EXPECT_FALSE(revoked_stream->next_event(3000).has_value()) << "the revoked session's stream ended";
  // The same change still reaches the other Kibra session's stream.
  EXPECT_TRUE(removed_stream->next_event().has_value()) << "another session's stream goes on";

  // The membership is removed.
  ctx.db.with([&](storage::Database::Connection& db) {
    // Removes usr-admin's membership in Kibra only. The presidential stream below is not affected.
    db.prepare("DELETE FROM memberships WHERE user_id = 'usr-admin' AND campaign_id = ?")
        .run({kKibra});
  });
  change(kKibra);
  EXPECT_FALSE(removed_stream->next_event(3000).has_value());

  // The access token expires.
  change(kPresident);
  // The clock has already moved by the repeat window, and this stream still receives the change.
  EXPECT_TRUE(expiring_stream->next_event().has_value());
  // Two hours on the test clock, which this test takes to be past the access token's life.
  server.clock().advance_ms(2 * 3600 * 1000);
  change(kPresident);
  EXPECT_FALSE(expiring_stream->next_event(3000).has_value());

  // A graceful stop ends every stream with a shutdown event first.
  const Session fresh = server.sign_in("admin@tallyvane.test");
  auto stopping = open_stream(server, kPresident, fresh.access_token);
  // stop() is called while the stream is open. Its last event, within 5 s, must be of type
  // "shutdown".
  server.service().stop();
  auto last = stopping->next_event(5000);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ((*last)["type"], "shutdown");
}

}  // namespace
}  // namespace tallyvane::testing
