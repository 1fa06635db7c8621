// The anomaly engine's rules over small fixtures: for each rule one set of
// figures that triggers it and one that does not, and the first-digit
// test's figures against values computed independently of this code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "results/anomaly_engine.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using results::Finding;
using results::StreamResult;
using results::TimedResult;

TEST(AnomalyEngine, TurnoutAgainstTheRegisterAndTheWardsHistory) {
  struct Case {
    const char* what;
    int64_t cast, registered;
    std::optional<double> baseline;
    const char* type;  // nullptr: no alert
    const char* severity;
  };
  const Case cases[] = {
      {"above the register", 410, 400, std::nullopt, "turnout_spike", "critical"},
      {"95 % and more", 380, 400, std::nullopt, "turnout_spike", "warning"},
      {"far above the ward's last election", 372, 400, 0.62, "turnout_spike", "warning"},
      {"within the ward's range", 300, 400, 0.70, nullptr, nullptr},
      {"high, but the ward always turns out", 360, 400, 0.80, nullptr, nullptr},
      {"below 15 %", 50, 400, std::nullopt, "turnout_low", "info"},
      {"far below the ward's last election", 160, 400, 0.78, "turnout_low", "info"},
      {"ordinary without a history", 280, 400, std::nullopt, nullptr, nullptr},
      {"no register", 100, 0, std::nullopt, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto f = results::turnout_finding("Kisumu Primary", c.cast, c.registered, c.baseline);
    if (!c.type) {
      EXPECT_FALSE(f.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(f.has_value()) << c.what;
    EXPECT_EQ(f->type, c.type) << c.what;
    EXPECT_EQ(f->severity, c.severity) << c.what;
    EXPECT_DOUBLE_EQ(f->details["reported_turnout"].get<double>(),
                     std::round(1000.0 * c.cast / c.registered) / 1000)
        << c.what;
    EXPECT_EQ(f->details.contains("historical_mean"), c.baseline.has_value()) << c.what;
  }
}

TEST(AnomalyEngine, IdenticalCandidateFiguresAcrossTheStreamsOfACentre) {
  const StreamResult mine{11, "Hill School (Stream 1)",
                          {{"Achieng", 212}, {"Baraka", 140}, {"rejected_ballots", 4}}};
  const StreamResult twin{12, "Hill School (Stream 2)",
                          {{"Achieng", 212}, {"Baraka", 140}, {"rejected_ballots", 7}}};
  const StreamResult other{13, "Hill School (Stream 3)", {{"Achieng", 198}, {"Baraka", 151}}};

  const auto found = results::uniform_votes_finding(mine, {twin, other}, "Hill School");
  ASSERT_TRUE(found.has_value()) << "ballot counts differ, candidate votes do not";
  EXPECT_EQ(found->type, "uniform_votes");
  EXPECT_EQ(found->severity, "critical");
  EXPECT_EQ(found->details["streams"], 2);
  EXPECT_EQ(found->details["station_ids"], json({11, 12}));

  EXPECT_FALSE(results::uniform_votes_finding(mine, {other}, "Hill School").has_value());
  // Tiny counts match by chance and are not compared.
  const StreamResult small{21, "A", {{"Achieng", 20}, {"Baraka", 9}}};
  const StreamResult small_twin{22, "B", {{"Achieng", 20}, {"Baraka", 9}}};
  EXPECT_FALSE(results::uniform_votes_finding(small, {small_twin}, "Tiny").has_value());
}

std::vector<StreamResult> ward_of_five() {
  // Achieng holds 58-62 % across the ward.
  return {{1, "P1", {{"Achieng", 300}, {"Baraka", 200}}},
          {2, "P2", {{"Achieng", 310}, {"Baraka", 190}}},
          {3, "P3", {{"Achieng", 290}, {"Baraka", 210}}},
          {4, "P4", {{"Achieng", 305}, {"Baraka", 195}}},
          {5, "P5", {{"Achieng", 295}, {"Baraka", 205}}}};
}

TEST(AnomalyEngine, AStationFarFromItsWardsPattern) {
  const StreamResult odd{9, "Odd One", {{"Achieng", 60}, {"Baraka", 440}}};  // 12 %
  const auto found = results::cross_station_finding(odd, ward_of_five(), "Kondele");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->type, "cross_station_deviation");
  EXPECT_EQ(found->severity, "warning");  // 48 points off
  EXPECT_EQ(found->details["peer_stations"], 5);
  // Either candidate is 48 points off the ward (two candidates mirror each other).
  EXPECT_NEAR(std::abs(found->details["station_share"].get<double>() -
                       found->details["ward_mean_share"].get<double>()),
              0.48, 1e-4);

  const StreamResult usual{9, "Usual", {{"Achieng", 280}, {"Baraka", 220}}};  // 56 %
  EXPECT_FALSE(results::cross_station_finding(usual, ward_of_five(), "Kondele").has_value());
  // Too few peers to know the ward's pattern.
  auto three = ward_of_five();
  three.resize(3);
  EXPECT_FALSE(results::cross_station_finding(odd, three, "Kondele").has_value());
}

TEST(AnomalyEngine, ACoordinatedPatternAcrossCentresOfACounty) {
  constexpr int64_t kMinute = 60000;
  auto at = [](int64_t id, int64_t centre, int64_t minute, int64_t a, int64_t b) {
    return TimedResult{{id, "S" + std::to_string(id), {{"Achieng", a}, {"Baraka", b}}},
                       centre,
                       minute * kMinute};
  };
  // 60.0 %, 60.2 %, 59.9 % in three centres within eight minutes.
  const std::vector<TimedResult> alike = {at(1, 100, 0, 300, 200), at(2, 200, 5, 301, 199),
                                          at(3, 300, 8, 299, 200), at(4, 400, 3, 200, 300)};
  const auto found = results::coordinated_finding(alike, "Kisumu County");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->type, "coordinated_pattern");
  EXPECT_EQ(found->details["centres"], 3);
  EXPECT_EQ(found->details["station_ids"], json({1, 2, 3}));

  struct Case {
    const char* what;
    std::vector<TimedResult> results;
  };
  const Case quiet[] = {
      {"two centres only", {at(1, 100, 0, 300, 200), at(2, 100, 1, 300, 200), at(3, 200, 2, 300, 200)}},
      {"too far apart in time", {at(1, 100, 0, 300, 200), at(2, 200, 9, 300, 200), at(3, 300, 21, 300, 200)}},
      {"shares differ", {at(1, 100, 0, 300, 200), at(2, 200, 1, 310, 190), at(3, 300, 2, 290, 210)}},
  };
  for (const Case& c : quiet) {
    EXPECT_FALSE(results::coordinated_finding(c.results, "Kisumu County").has_value()) << c.what;
  }
}

// Values whose leading digits occur `per_digit` times (digit 1 first),
// spread over four orders of magnitude (d, d·10, d·100, d·1000 in turn), or
// all between 100 and 999 when `narrow`.
std::vector<int64_t> sample(const std::vector<int>& per_digit, bool narrow = false) {
  std::vector<int64_t> values;
  int i = 0;
  for (int d = 1; d <= 9; ++d) {
    for (int k = 0; k < per_digit[static_cast<size_t>(d - 1)]; ++k, ++i) {
      values.push_back(narrow ? d * 100 + (i % 100) : d * static_cast<int64_t>(std::pow(10, i % 4)));
    }
  }
  values.push_back(0);  // zeros have no leading digit and are left out
  return values;
}

TEST(AnomalyEngine, FirstDigitFiguresMatchAnIndependentComputation) {
  // Expected figures computed separately with python3's math module:
  //   chi = sum((o - n*log10(1+1/d))**2 / (n*log10(1+1/d)))
  //   p   = exp(-chi/2) * sum((chi/2)**i / i! for i in 0..3)
  // (the upper tail of the chi-square distribution with 8 degrees of
  // freedom in closed form, since the degrees of freedom are even).
  struct Case {
    std::vector<int> digits;
    double chi_square, p_value;
    bool alert;
  };
  const Case cases[] = {
      {{140, 62, 48, 37, 30, 25, 22, 19, 17}, 4.820610183909978, 0.7765662437890443, false},
      {{80, 60, 55, 50, 45, 40, 35, 20, 15}, 37.619239526775175, 8.850778255180268e-06, true},
  };
  for (const Case& c : cases) {
    const results::FirstDigitTest test = results::first_digit_test(sample(c.digits));
    EXPECT_EQ(test.sample_size, 400u);
    EXPECT_TRUE(test.no_verdict.empty()) << test.no_verdict;
    EXPECT_NEAR(test.chi_square, c.chi_square, 1e-9);
    EXPECT_NEAR(test.p_value, c.p_value, c.p_value * 1e-9);
    EXPECT_NEAR(test.observed[0], c.digits[0] / 400.0, 1e-12);
    EXPECT_NEAR(test.expected[0], std::log10(2.0), 1e-12);
    EXPECT_NEAR(test.expected[8], std::log10(10.0 / 9.0), 1e-12);

    const auto finding = results::benford_finding(test, "Kisumu County", 50);
    ASSERT_EQ(finding.has_value(), c.alert);
    if (!finding) continue;
    EXPECT_EQ(finding->type, "benfords_law");
    EXPECT_EQ(finding->severity, "warning");
    const json& d = finding->details;
    EXPECT_EQ(d["observed"].size(), 9u);
    EXPECT_EQ(d["expected"].size(), 9u);
    EXPECT_EQ(d["sample_size"], 400);
    EXPECT_NEAR(d["chi_square"].get<double>(), c.chi_square, 1e-3);
    EXPECT_NEAR(d["p_value"].get<double>(), c.p_value, c.p_value * 1e-9);
  }
}

TEST(AnomalyEngine, NoFirstDigitVerdictOnASmallSampleOrANarrowRange) {
  const std::vector<int> deviant = {80, 60, 55, 50, 45, 40, 35, 20, 15};
  // The same digits, all counts between 100 and 999: one order of magnitude.
  const auto narrow = results::first_digit_test(sample(deviant, true));
  EXPECT_EQ(narrow.no_verdict, "narrow_range");
  EXPECT_LT(narrow.orders_of_magnitude, results::kBenfordMinOrders);
  EXPECT_GT(narrow.chi_square, 30) << "the figures are still computed";
  EXPECT_FALSE(results::benford_finding(narrow, "Kisumu County", 50).has_value());

  const auto small = results::first_digit_test(sample({70, 50, 45, 40, 30, 25, 20, 10, 8}));
  EXPECT_EQ(small.sample_size, 298u);
  EXPECT_EQ(small.no_verdict, "sample_too_small");
  EXPECT_FALSE(results::benford_finding(small, "Kisumu County", 50).has_value());
}

}  // namespace
}  // namespace tallyvane::testing
