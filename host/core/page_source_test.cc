/*
 * Checks choose_page_source against a table of build kinds and inputs. It asserts the start URI,
 * the assets directory, that the start URI lies under the returned origin, and that a failure
 * tells the user about --assets DIR.
 */
#include "page_source.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

struct SourceCase {
  const char* name;
  PageSourceInputs inputs;
  const char* start_uri;   // nullptr: no page source, a failure
  const char* assets_dir;
};

// Fixes the port at 5173 and the build tree at /src/console/dist, so only the flags and the two
// optional directories vary between cases.
PageSourceInputs inputs(bool development, bool dev_server, std::optional<std::string> option,
                        std::optional<std::string> installed) {
  return {development, dev_server, 5173, std::move(option), std::move(installed), "/src/console/dist"};
}

TEST(PageSource, OnlyDevelopmentBuildsUseTheDevelopmentServerOrTheBuildTree) {
  // Release rows show the dev server flag ignored and a failure when both directories are missing.
  // Development rows show the dev server winning over --assets and the installed copy winning over
  // the build tree.
  const SourceCase cases[] = {
      {"development, dev server", inputs(true, true, "/a", "/i"), "http://localhost:5173/", ""},
      {"release asks for the dev server", inputs(false, true, std::nullopt, "/i"),
       "app://localhost/index.html", "/i"},
      {"release, --assets", inputs(false, false, "/a", "/i"), "app://localhost/index.html", "/a"},
      {"release, installed copy", inputs(false, false, std::nullopt, "/i"),
       "app://localhost/index.html", "/i"},
      {"release, nothing packaged", inputs(false, false, std::nullopt, std::nullopt), nullptr, ""},
      {"release, dev server, nothing packaged", inputs(false, true, std::nullopt, std::nullopt),
       nullptr, ""},
      {"development, build tree", inputs(true, false, std::nullopt, std::nullopt),
       "app://localhost/index.html", "/src/console/dist"},
      {"development, installed copy first", inputs(true, false, std::nullopt, "/i"),
       "app://localhost/index.html", "/i"},
  };
  for (const auto& c : cases) {
    const auto source = choose_page_source(c.inputs);
    if (c.start_uri == nullptr) {
      ASSERT_FALSE(source.ok()) << c.name;
      EXPECT_NE(source.error().find("--assets DIR"), std::string::npos) << c.name;
      continue;
    }
    ASSERT_TRUE(source.ok()) << c.name << ": " << source.error();
    EXPECT_EQ(source.value().start_uri, c.start_uri) << c.name;
    EXPECT_EQ(source.value().assets_dir, c.assets_dir) << c.name;
    EXPECT_TRUE(c.start_uri != nullptr &&
                std::string(c.start_uri).starts_with(source.value().origin + "/"))
        << c.name;
  }
}

}  // namespace
}  // namespace tallyvane
