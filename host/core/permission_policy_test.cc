/*
 * Table test of grants_permission across kinds, page addresses and console origins.
 */
#include "permission_policy.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

struct Case {
  PermissionKind kind;
  const char* page_uri;
  const char* console_origin;
  bool granted;
};

TEST(PermissionPolicy, GrantsOnlyTheDevicePositionToTheConsolesOwnPages) {
  constexpr auto kPosition = PermissionKind::kDevicePosition;
  constexpr auto kOther = PermissionKind::kOther;
  // The refused position rows cover a longer host sharing the origin's prefix, the bare origin
  // with no slash after it, the origin inside another page's path, a port whose digits extend the
  // console's port, and an empty address or origin. The other kind is refused even for the
  // console's own page.
  const Case cases[] = {
      {kPosition, "app://localhost/index.html#/campaigns/c1/submit", "app://localhost", true},
      {kPosition, "http://localhost:5173/", "http://localhost:5173", true},
      {kPosition, "app://localhost.example/index.html", "app://localhost", false},
      {kPosition, "app://localhost", "app://localhost", false},
      {kPosition, "https://outside.example/app://localhost/", "app://localhost", false},
      {kPosition, "http://localhost:51730/", "http://localhost:5173", false},
      {kPosition, "", "app://localhost", false},
      {kPosition, "app://localhost/index.html", "", false},
      {kOther, "app://localhost/index.html", "app://localhost", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grants_permission(c.kind, c.page_uri, c.console_origin), c.granted)
        << c.page_uri << " from " << c.console_origin;
  }
}

}  // namespace
}  // namespace tallyvane
