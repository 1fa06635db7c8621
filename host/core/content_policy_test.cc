/*
 * Pins the exact policy text for local and hosted configurations and checks how origins are cut
 * from URLs.
 */
#include "content_policy.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

// The fixed tail of every policy, so each test can compare a whole string.
constexpr const char* kClosing =
    "; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; base-uri 'none'; "
    "form-action 'none'; object-src 'none'";

TEST(ContentPolicy, LocalProfileAllowsOnlyItselfAndTheLocalServiceOnce) {
  // Three URLs share one origin, so connect-src lists it once; the empty realtime and identity
  // settings add nothing.
  EXPECT_EQ(content_security_policy({"http://127.0.0.1:8787", "", {}, "http://127.0.0.1:8787/maps",
                                     "http://127.0.0.1:8787/geocode/reverse"}),
            std::string("default-src 'self'; connect-src 'self' http://127.0.0.1:8787") + kClosing);
}

TEST(ContentPolicy, ForbidsBaseFormTargetsAndPluginsAndAdmitsMapAndGeocoderOrigins) {
  // The map style's path and query are dropped; the geocoder host is lower-cased and keeps its
  // port 8443.
  const std::string policy = content_security_policy(
      {"https://api.tallyvane.example", "", {}, "https://tiles.maps.example/styles/v1?key=k",
       "https://Geocode.Example:8443/reverse"});
  EXPECT_EQ(policy,
            std::string("default-src 'self'; connect-src 'self' https://api.tallyvane.example "
                        "https://tiles.maps.example https://geocode.example:8443") +
                kClosing);
  // Each restricting directive is searched for on its own, so a failure names the directive that
  // is missing.
  for (const char* directive : {"base-uri 'none'", "form-action 'none'", "object-src 'none'"})
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
}

TEST(ContentPolicy, HostedProfileAddsRealtimeOverHttpsAndWssAndTheIdentityOrigins) {
  // The API path "/v1/" is dropped, and the realtime host appears once per scheme, before the
  // identity origins.
  const PolicySources sources{"https://api.tallyvane.example/v1/",
                              "https://realtime-project.supabase.example",
                              {"https://*.clerk.accounts.dev", "https://clerk.tallyvane.example"},
                              "",
                              ""};
  EXPECT_EQ(
      content_security_policy(sources),
      "default-src 'self'; connect-src 'self' https://api.tallyvane.example "
      "https://realtime-project.supabase.example wss://realtime-project.supabase.example "
      "https://*.clerk.accounts.dev https://clerk.tallyvane.example" +
          std::string(kClosing));
}

TEST(ContentPolicy, OriginsDropPathsQueriesAndUserInfo) {
  // Text with no "://", an empty string, and an authority with no host all give nullopt.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://API.Example.com/base?x=1#f", "https://api.example.com"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"https://user:pw@host.example:8443/p", "https://host.example:8443"},
      {"", std::nullopt},
      {"no-scheme.example", std::nullopt},
      {"https:///path", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(ContentPolicy, UnusableApiUrlIsLeftOut) {
  // Empty or unparsable URLs and an empty identity origin leave connect-src with only 'self'.
  EXPECT_EQ(content_security_policy({"", "", {""}, "", "not a url"}),
            std::string("default-src 'self'; connect-src 'self'") + kClosing);
}

}  // namespace
}  // namespace tallyvane
