/*
 * Checks how parse_options turns an argument list into one of three outcomes: a ServiceOptions
 * holding defaults or given values, a string giving the reason for refusal, or ShowHelp. Each test
 * first asserts which variant alternative came back before reading it.
 */
#include "server/options.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

TEST(Options, DefaultsWithoutArguments) {
  auto parsed = parse_options({});
  ASSERT_TRUE(std::holds_alternative<ServiceOptions>(parsed));
  const auto& options = std::get<ServiceOptions>(parsed);
  EXPECT_EQ(options.port, 8787);
  EXPECT_EQ(options.data_dir, ".tallyvane-local");
  EXPECT_FALSE(options.reset);
  EXPECT_FALSE(options.console_dir.has_value());
  EXPECT_EQ(options.access_ttl_seconds, 3600);
}

TEST(Options, ReadsEverySetting) {
  auto parsed = parse_options({"--port", "0", "--data", "/tmp/x", "--reset", "--console",
                               "console/dist", "--access-ttl", "2"});
  ASSERT_TRUE(std::holds_alternative<ServiceOptions>(parsed));
  const auto& options = std::get<ServiceOptions>(parsed);
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.data_dir, "/tmp/x");
  EXPECT_TRUE(options.reset);
  EXPECT_EQ(options.console_dir, std::filesystem::path("console/dist"));
  EXPECT_EQ(options.access_ttl_seconds, 2);
}

TEST(Options, RefusesBadArgumentsWithAReason) {
  // Each case must fail with a non-empty reason: a flag missing its value, a port that is
  // non-numeric, above 65535, negative or only partly numeric, an empty data directory, a zero or
  // suffixed TTL, or an unknown flag.
  const std::vector<std::vector<std::string>> cases = {
      {"--port"},
      {"--port", "http"},
      {"--port", "65536"},
      {"--port", "-1"},
      {"--port", "80x"},
      {"--data"},
      {"--data", ""},
      {"--console"},
      {"--access-ttl"},
      {"--access-ttl", "0"},
      {"--access-ttl", "1h"},
      {"--verbose"},
  };
  for (const auto& args : cases) {
    auto parsed = parse_options(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << args[0];
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
}

// --help yields ShowHelp even when it follows otherwise valid arguments.
TEST(Options, HelpWins) {
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_options({"--port", "1", "--help"})));
}

}  // namespace
}  // namespace tallyvane
