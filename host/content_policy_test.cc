/*
 * Pins exact policy strings for a local profile and for a hosted one. The hosted profile shows
 * realtime allowed over https and wss, and identity origins copied verbatim, wildcards included.
 * The tests also cover how origin_of normalises or rejects URLs, and that empty sources are left
 * out.
 */
#include "content_policy.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

TEST(ContentPolicy, LocalProfileAllowsOnlyItselfAndTheLocalService) {
  EXPECT_EQ(
      content_security_policy({"http://127.0.0.1:8787", "", {}}),
      "default-src 'self'; connect-src 'self' http://127.0.0.1:8787; img-src 'self' data: https:; "
      "style-src 'self' 'unsafe-inline'");
}

// The API base's "/v1/" path must vanish, leaving only its origin in connect-src.
TEST(ContentPolicy, HostedProfileAddsRealtimeOverHttpsAndWssAndTheIdentityOrigins) {
  const PolicySources sources{"https://api.tallyvane.example/v1/",
                              "https://realtime-project.supabase.example",
                              {"https://*.clerk.accounts.dev", "https://clerk.tallyvane.example"}};
  EXPECT_EQ(
      content_security_policy(sources),
      "default-src 'self'; connect-src 'self' https://api.tallyvane.example "
      "https://realtime-project.supabase.example wss://realtime-project.supabase.example "
      "https://*.clerk.accounts.dev https://clerk.tallyvane.example; img-src 'self' data: https:; "
      "style-src 'self' 'unsafe-inline'");
}

TEST(ContentPolicy, OriginsDropPathsQueriesAndUserInfo) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://API.Example.com/base?x=1#f", "https://api.example.com"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"https://user:pw@host.example:8443/p", "https://host.example:8443"},
      {"", std::nullopt},
      {"no-scheme.example", std::nullopt},
      {"https:///path", std::nullopt},
  };
  // Each url is streamed into the failure message so a failing case names itself.
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

// The empty realtime URL and the single empty identity origin are dropped along with the API URL,
// leaving only 'self'.
TEST(ContentPolicy, UnusableApiUrlIsLeftOut) {
  EXPECT_EQ(content_security_policy({"", "", {""}}),
            "default-src 'self'; connect-src 'self'; img-src 'self' data: https:; style-src 'self' "
            "'unsafe-inline'");
}

}  // namespace
}  // namespace tallyvane
