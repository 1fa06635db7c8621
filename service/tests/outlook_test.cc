// Polls, the mobilization overview and the PDF briefing renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/pdf_briefing.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

class OutlookTest : public AdminSuite {
 protected:
};

TEST_F(OutlookTest, PollsArePublishedBeforeTodayNewestFirstAndAddUpToAHundred) {
  // Today is a Nairobi calendar date taken from the test server's clock, and no poll may be
  // published after it.
  const std::string today = nairobi_date_plus_days(server_->clock().now_ms(), 0);
  for (const char* campaign :
       {"cmp-president-2027", "cmp-mp-kibra-by-election", "cmp-governor-mombasa-2022"}) {
    auto answer = server_->get(std::string("/api/tallyvane/campaigns/") + campaign + "/polls",
                               admin_->access_token);
    ASSERT_EQ(answer.status, 200) << campaign;
    const json& polls = answer.body["polls"];
    ASSERT_FALSE(polls.empty()) << campaign;
    EXPECT_EQ(answer.body["count"], polls.size());
    // The starting value is above any real date so the first poll passes the newest-first check.
    // After that, each publication date must not exceed the previous one.
    std::string previous = "9999-12-31";
    for (const json& poll : polls) {
      const std::string published = poll["published_date"];
      EXPECT_LE(published, today) << campaign;
      EXPECT_LE(published, previous) << campaign << ": newest first";
      EXPECT_LE(poll["fieldwork_start"].get<std::string>(),
                poll["fieldwork_end"].get<std::string>());
      previous = published;
      // Undecided plus every candidate's share must come to 100 within 0.05, which leaves room for
      // rounding of the individual percentages.
      double sum = poll["undecided_pct"].get<double>();
      for (const json& row : poll["results"]) sum += row["pct"].get<double>();
      EXPECT_NEAR(sum, 100.0, 0.05) << campaign;
      EXPECT_GT(poll["sample_size"].get<int>(), 0);
    }
  }
  // The 2022 race's polls run up to its own election day, not today's.
  auto old = server_->get("/api/tallyvane/campaigns/cmp-governor-mombasa-2022/polls",
                          admin_->access_token);
  EXPECT_LT(old.body["polls"][0]["fieldwork_end"].get<std::string>(), "2022-08-09");
  // The same campaign answers the same polls every time.
  auto again = server_->get("/api/tallyvane/campaigns/cmp-governor-mombasa-2022/polls",
                            admin_->access_token);
  EXPECT_EQ(old.body, again.body);
}

TEST_F(OutlookTest, PollsAreFilteredByRaceAndUnknownRacesAreRefused) {
  // A valid race type with no polls gets an empty 200 answer, whereas an unknown campaign_race_id
  // gets a 400 with an explanatory message.
  auto other = server_->get("/api/tallyvane/campaigns/cmp-president-2027/polls?race_type=mca",
                            admin_->access_token);
  ASSERT_EQ(other.status, 200);
  EXPECT_EQ(other.body["count"], 0);
  auto unknown =
      server_->get("/api/tallyvane/campaigns/cmp-president-2027/polls?campaign_race_id=race-nope",
                   admin_->access_token);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body["error"], "Unknown race for this campaign.");
}

TEST_F(OutlookTest, MobilizationOverviewIsPlausible) {
  auto answer =
      server_->get("/api/tallyvane/campaigns/cmp-mp-kibra-by-election/mobilization/overview",
                   admin_->access_token);
  ASSERT_EQ(answer.status, 200);
  const json& body = answer.body;
  // The denominator must be positive and the numerator strictly below it, so coverage stays under
  // 100%. Today's contacts may not exceed the week's.
  const auto& coverage = body["metrics"]["support_coverage"];
  EXPECT_GT(coverage["denominator"].get<int64_t>(), 0);
  EXPECT_LT(coverage["numerator"].get<int64_t>(), coverage["denominator"].get<int64_t>());
  EXPECT_LE(body["activity"]["contacts_today"].get<int64_t>(),
            body["activity"]["contacts_week"].get<int64_t>());
  EXPECT_GE(body["drives"].size(), 2u);
  EXPECT_GE(body["open_flags"].get<int>(), 0);
}

TEST_F(OutlookTest, MembersWithoutTheDashboardCapabilityAreRefused) {
  // This member can sign in but lacks the dashboard capability, so both the polls and the
  // mobilization overview refuse it.
  Session conflicts = server_->sign_in("conflicts@tallyvane.test");
  for (const char* path : {"/api/tallyvane/campaigns/cmp-president-2027/polls",
                           "/api/tallyvane/campaigns/cmp-president-2027/mobilization/overview"}) {
    auto answer = server_->get(path, conflicts.access_token);
    EXPECT_EQ(answer.status, 403) << path;
    EXPECT_EQ(answer.body["code"], "missing_capability") << path;
  }
}

TEST(PdfBriefing, LongNamesAreCutOnWholeCharactersInAFewMeasurements) {
  // A stand-in measure: one unit per character.
  int measured = 0;
  // Each call is counted so the test can bound how many measurements fit_to_width makes. Width
  // here is the number of characters, not bytes.
  const auto measure = [&](const std::string& text) {
    ++measured;
    return static_cast<double>(utf8_length(text));
  };
  std::string accented;
  for (int i = 0; i < 40000; ++i) accented += "\xc3\xa9";  // "é"
  struct Case {
    const char* name;
    std::string text;
    double width;
    std::string fitted;
  };
  // Each fitted text plus the three-character ellipsis fills the width exactly. Eight units leave
  // five letters, five units leave two two-byte characters (four bytes), and ten units leave seven
  // characters (fourteen bytes).
  const std::vector<Case> cases = {
      {"fits", "Amina", 5, "Amina"},
      {"ASCII", "Amina Mfano", 8, "Amina..."},
      {"two-byte characters", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5,
       "\xc3\xa9\xc3\xa9..."},
      {"40,000 characters", accented, 10, accented.substr(0, 14) + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    measured = 0;
    EXPECT_EQ(fit_to_width(c.text, c.width, measure), c.fitted);
    // Forty thousand characters bisect in about sixteen steps, under the bound of twenty. Trimming
    // one character at a time would need thousands of measurements.
    EXPECT_LE(measured, 20) << "bisection, not one measurement per character";
  }
  // Drawn: the briefing still renders.
  Briefing briefing;
  // Rendering with the 40,000-character title and share name only has to produce output that
  // begins with the PDF header.
  briefing.title = accented;
  briefing.shares = {{accented, 10, 100.0}};
  const std::string pdf = render_briefing_pdf(briefing);
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
}

TEST(PdfBriefing, DrawsAPdfThatRunsOverSeveralPagesForLongTables) {
  Briefing briefing;
  briefing.title = "Kibra by-election";
  briefing.subtitle = "Election briefing";
  briefing.generated_at = "2026-12-13 12:00 EAT";
  briefing.filters = "Filters: Station aggregation";
  briefing.figures = {{"Stations reported", "12 / 20"}};
  briefing.shares = {{"Achieng Mfano", 1200, 52.5}, {"Kamau Mfano", 1086, 47.5}};
  briefing.row_heading = "Station";
  const std::string short_pdf = render_briefing_pdf(briefing);
  // Two hundred station rows push the table across several pages.
  for (int i = 0; i < 200; ++i)
    briefing.rows.push_back({"Station " + std::to_string(i), 1, 1, 500 + i});
  const std::string long_pdf = render_briefing_pdf(briefing);
  for (const std::string* pdf : {&short_pdf, &long_pdf}) {
    ASSERT_GT(pdf->size(), 1000u);
    EXPECT_EQ(pdf->substr(0, 5), "%PDF-");
    EXPECT_NE(pdf->find("%%EOF"), std::string::npos);
  }
  // Counts page objects. Every match of /Type /Page is counted except the /Type /Pages tree node,
  // which shares that prefix and is excluded by the 12-character compare.
  auto pages = [](const std::string& pdf) {
    size_t count = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1)) {
      if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
    }
    return count;
  };
  // The briefing without rows fits on one page, while two hundred rows need at least three.
  EXPECT_EQ(pages(short_pdf), 1u);
  EXPECT_GE(pages(long_pdf), 3u);
}

}  // namespace
}  // namespace tallyvane::testing
