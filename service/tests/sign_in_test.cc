#include <gtest/gtest.h>

#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

TEST(SignIn, ApprovalCodeTokenProfile) {
  TestServer server;
  Session session = server.sign_in("admin@tallyvane.test");
  ASSERT_FALSE(session.access_token.empty());
  auto profile = server.get("/api/auth/self/profile", session.access_token);
  EXPECT_EQ(profile.status, 200);
  EXPECT_EQ(profile.body["email"], "admin@tallyvane.test");
}

}  // namespace
}  // namespace tallyvane::testing
