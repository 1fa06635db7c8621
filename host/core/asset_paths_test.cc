/*
 * Table tests for the asset path mapping and the Content-Type lookup; each case prints its input
 * when it fails.
 */
#include "asset_paths.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

TEST(AssetPaths, MapsRequestPathsInsideTheAssetDirectory) {
  // Covers the entry-page default, collapsing of empty segments and decoded spaces. It also covers
  // refusal of dot segments, whether plain or percent-encoded, of backslashes, of an encoded NUL,
  // and of malformed or truncated escapes.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/index-Abc123.js", "assets/index-Abc123.js"},
      {"//assets///font.woff2", "assets/font.woff2"},
      {"/assets/with%20space.png", "assets/with space.png"},
      {"/..", std::nullopt},
      {"/../etc/passwd", std::nullopt},
      {"/assets/../../secret", std::nullopt},
      {"/assets/%2e%2e/%2e%2e/secret", std::nullopt},
      {"/assets/..%2f..%2fsecret", std::nullopt},
      {"/./index.html", std::nullopt},
      {"/assets\\..\\secret", std::nullopt},
      {"/index.html%00.png", std::nullopt},
      {"/bad%zzescape", std::nullopt},
      {"/trailing%2", std::nullopt},
  };
  // Streaming the path names the failing row, which the loop would otherwise hide.
  for (const auto& [path, expected] : cases) EXPECT_EQ(asset_relative_path(path), expected) << path;
}

TEST(AssetPaths, ContentTypesFollowTheExtension) {
  // Matching ignores case and uses the last dot after the last slash; an unknown or missing
  // extension gives application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html"},
      {"assets/index-1.js", "text/javascript"},
      {"assets/worker.MJS", "text/javascript"},
      {"assets/index.css", "text/css"},
      {"geo/counties.json", "application/json"},
      {"assets/inter-latin.woff2", "font/woff2"},
      {"icon.svg", "image/svg+xml"},
      {"photo.jpeg", "image/jpeg"},
      {"assets.d/noextension", "application/octet-stream"},
      {"archive.tar.unknown", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

}  // namespace
}  // namespace tallyvane
