// The browser sign-in and the token lifecycle, end to end over HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/crypto.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;

// Drives the desktop sign-in end to end over HTTP: the approval page yields a code, the code and
// its verifier are exchanged at the token endpoint for an access token, a refresh token and a
// session id, and refresh rotates tokens within that session. Most tests build their own
// TestServer, so each starts from the seeded state, and clock() moves the server's time forward to
// reach expiry boundaries without waiting. Later tests cover one-time codes, PKCE matching, origin
// checks against forged approvals, reuse detection that revokes a whole session, and secrets kept
// only as hashes.
std::string token_body(const std::string& code, const std::string& verifier) {
  return json{{"code", code}, {"code_verifier", verifier}}.dump();
}

std::string refresh_body(const std::string& refresh_token) {
  return json{{"refresh_token", refresh_token}}.dump();
}

TEST(SignIn, ApprovalPageThenCodeThenTokensThenProfile) {
  TestServer server;
  std::string code = server.approve("reviewer@tallyvane.test");
  ASSERT_FALSE(code.empty());

  // approve without a challenge gives a code that kRfcVerifier redeems, as the 200 below requires.
  auto grant = server.post_json("/api/tallyvane/desktop/token", token_body(code, kRfcVerifier));
  ASSERT_EQ(grant.status, 200) << grant.body.dump();
  EXPECT_EQ(grant.body["expires_in"], 3600);
  EXPECT_FALSE(grant.body["access_token"].get<std::string>().empty());
  EXPECT_FALSE(grant.body["refresh_token"].get<std::string>().empty());
  EXPECT_NE(grant.body["access_token"], grant.body["refresh_token"]);
  EXPECT_FALSE(grant.body["session_id"].get<std::string>().empty());

  auto profile = server.get("/api/auth/self/profile", grant.body["access_token"]);
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.body["email"], "reviewer@tallyvane.test");
  EXPECT_EQ(profile.body["role"], "campaign_viewer");
  // The profile must carry every one of these members even when a value is empty; admin_tier is
  // present but null for this viewer role.
  for (const char* member :
       {"user_id", "email", "phone", "full_name", "role", "admin_tier", "created_at"}) {
    EXPECT_TRUE(profile.body.contains(member)) << member;
  }
  EXPECT_TRUE(profile.body["admin_tier"].is_null());
}

TEST(SignIn, ProfileCarriesTheAdminTierOfThePlatformOperator) {
  TestServer server;
  Session session = server.sign_in("platform@tallyvane.test");
  auto profile = server.get("/api/auth/self/profile", session.access_token);
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.body["role"], "platform_admin");
  // For the platform_admin role admin_tier is a readable label rather than null.
  EXPECT_EQ(profile.body["admin_tier"], "Platform operator");
}

TEST(ApprovalPage, ListsEverySeededAccountAdministratorFirstAndEscapesTheDevice) {
  TestServer server;
  // The device parameter decodes to a script tag followed by " & PC"; the page must show it
  // HTML-escaped and never as a live tag.
  auto res = server.client().Get("/desktop/authorize?challenge=" + std::string(kRfcChallenge) +
                                 "&device=%3Cscript%3Ealert(1)%3C%2Fscript%3E%20%26%20PC");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u);
  const std::string& html = res->body;
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; PC"), std::string::npos);

  const char* emails[] = {
      "admin@tallyvane.test",     "platform@tallyvane.test",    "reviewer@tallyvane.test",
      "conflicts@tallyvane.test", "anomalies@tallyvane.test",   "agent@tallyvane.test",
      "viewer@tallyvane.test",    "nocampaigns@tallyvane.test", "mfa@tallyvane.test"};
  // The administrator's button is the reference point: every account's button, the administrator's
  // own included, must appear at or after it.
  size_t admin_at = html.find("Approve as admin@tallyvane.test</button>");
  ASSERT_NE(admin_at, std::string::npos);
  for (const char* email : emails) {
    size_t at = html.find(std::string("Approve as ") + email + "</button>");
    ASSERT_NE(at, std::string::npos) << email;
    EXPECT_GE(at, admin_at) << email << " is listed before the administrator";
  }
  EXPECT_NE(html.find(">Deny</button>"), std::string::npos);
  // No form on the page submits by GET, in line with the later test where a GET with decision
  // parameters changes nothing.
  EXPECT_EQ(html.find("method=\"get\""), std::string::npos);
}

TEST(ApprovalPage, ShortensLongDeviceLabelsWithoutBreakingCharacters) {
  TestServer server;
  std::string label = "a";  // puts every "é" (two bytes) across an even/odd boundary
  for (int i = 0; i < 150; ++i) label += "%C3%A9";
  auto res = server.client().Get("/desktop/authorize?challenge=" + std::string(kRfcChallenge) +
                                 "&device=" + label);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const std::string open = "<strong>", close = "</strong>";
  // The first strong element is taken to hold the device label.
  size_t from = res->body.find(open) + open.size();
  std::string shown = res->body.substr(from, res->body.find(close, from) - from);
  // The label is 301 bytes, one "a" then 150 two-byte characters; a cut at 200 bytes would leave
  // 199 bytes after the "a", an odd count, while a cut at 199 leaves 198 and passes the parity
  // check.
  EXPECT_GT(shown.size(), 100u);
  EXPECT_LE(shown.size(), 200u);
  EXPECT_EQ((shown.size() - 1) % 2, 0u) << "a character was cut in half";
}

TEST(ApprovalPage, RefusesMissingOrMalformedChallengesWithAReadablePage) {
  TestServer server;
  const std::string good = kRfcChallenge;
  // Each query lacks a usable challenge: none at all, an empty one, a truncated one, one with an
  // extra character, and truncated ones ending in padding or a standard-alphabet plus; all must be
  // refused.
  const std::string queries[] = {
      "",
      "?device=PC",
      "?challenge=",
      "?challenge=" + good.substr(0, 42),
      "?challenge=" + good + "A",
      "?challenge=" + good.substr(0, 42) + "%3D",  // "=" padding
      "?challenge=" + good.substr(0, 42) + "%2B",  // "+" of the standard alphabet
  };
  for (const std::string& query : queries) {
    auto res = server.client().Get("/desktop/authorize" + query);
    ASSERT_TRUE(res) << query;
    EXPECT_EQ(res->status, 400) << query;
    // The refusal is a readable page with no approval buttons, not a bare status.
    EXPECT_NE(res->body.find("not valid"), std::string::npos) << query;
    EXPECT_EQ(res->body.find("Approve as"), std::string::npos) << query;
  }
}

TEST(ApprovalPage, DenyRedirectsWithAccessDeniedAndNoCode) {
  TestServer server;
  httplib::Params form = {{"challenge", kRfcChallenge}, {"decision", "deny"}};
  // own_origin supplies headers that pass the origin check tested further down; without them the
  // post would get 403.
  auto res = server.client().Post("/desktop/authorize", server.own_origin(), form);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  // A denial redirects to the app callback with error=access_denied and carries no code.
  EXPECT_EQ(res->get_header_value("Location"), "tallyvane://auth/callback?error=access_denied");
}

TEST(ApprovalPage, ApprovalNeedsAValidChallengeAndAKnownAccount) {
  TestServer server;
  struct Case {
    const char* what;
    httplib::Params form;
  };
  const Case cases[] = {
      {"unknown account",
       {{"challenge", kRfcChallenge}, {"decision", "approve"}, {"user_id", "usr-nobody"}}},
      {"no account", {{"challenge", kRfcChallenge}, {"decision", "approve"}}},
      {"bad challenge", {{"challenge", "abc"}, {"decision", "approve"}, {"user_id", "usr-admin"}}},
      {"no decision", {{"challenge", kRfcChallenge}, {"user_id", "usr-admin"}}},
  };
  for (const Case& c : cases) {
    auto res = server.client().Post("/desktop/authorize", server.own_origin(), c.form);
    ASSERT_TRUE(res) << c.what;
    // Every case is refused without a redirect, so no code is issued and no callback is reached.
    EXPECT_EQ(res->status, 400) << c.what;
    EXPECT_FALSE(res->has_header("Location")) << c.what;
  }
}

// A page elsewhere must not approve in the user's name (cross-site request
// forgery): the form counts only when posted from the service's own origin.
TEST(ApprovalPage, ApprovalIsRefusedUnlessPostedFromTheServicesOwnPage) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  const std::string own = "http://127.0.0.1:" + port;
  struct Case {
    const char* what;
    httplib::Headers headers;
    bool accepted;
  };
  // Origin, when present, decides alone; Referer is consulted when Origin is missing and must name
  // the service's own origin, and the look-alike case shows that a mere string prefix is not
  // enough. localhost on the same port counts as the own origin; another port, "null" and the
  // console's app origin do not.
  const Case cases[] = {
      {"own origin", {{"Origin", own}}, true},
      {"own origin by name", {{"Origin", "http://localhost:" + port}}, true},
      {"no origin, own referer", {{"Referer", own + "/desktop/authorize?challenge=x"}}, true},
      {"foreign origin", {{"Origin", "https://evil.example"}}, false},
      {"opaque origin", {{"Origin", "null"}}, false},
      {"own host on another port", {{"Origin", "http://127.0.0.1:1"}}, false},
      {"the console's origin", {{"Origin", "app://localhost"}}, false},
      {"foreign origin wins over own referer",
       {{"Origin", "https://evil.example"}, {"Referer", own + "/desktop/authorize"}},
       false},
      {"no origin, foreign referer",
       {{"Referer", "https://evil.example/desktop/authorize"}},
       false},
      {"no origin, look-alike referer", {{"Referer", own + ".evil.example/"}}, false},
      {"neither origin nor referer", {}, false},
  };
  for (const Case& c : cases) {
    // Deny is checked too, so a foreign page can neither approve nor trigger the denial redirect.
    for (const char* decision : {"approve", "deny"}) {
      httplib::Params form = {
          {"challenge", kRfcChallenge}, {"decision", decision}, {"user_id", "usr-admin"}};
      auto res = server.client().Post("/desktop/authorize", c.headers, form);
      ASSERT_TRUE(res) << c.what;
      EXPECT_EQ(res->status, c.accepted ? 302 : 403) << c.what << " " << decision;
      EXPECT_EQ(res->has_header("Location"), c.accepted) << c.what << " " << decision;
    }
  }
}

TEST(ApprovalPage, GetChangesNothing) {
  TestServer server;
  // A GET carrying decision and user_id just shows the page: status 200 and no redirect.
  auto res = server.client().Get("/desktop/authorize?challenge=" + std::string(kRfcChallenge) +
                                 "&decision=approve&user_id=usr-admin");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->has_header("Location"));
}

TEST(CodeExchange, ACodeWorksOnce) {
  TestServer server;
  std::string code = server.approve("admin@tallyvane.test");
  auto first = server.post_json("/api/tallyvane/desktop/token", token_body(code, kRfcVerifier));
  EXPECT_EQ(first.status, 200);
  // A code is spent by its first exchange, so a repeat with the same verifier gets invalid_grant.
  auto second = server.post_json("/api/tallyvane/desktop/token", token_body(code, kRfcVerifier));
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(second.body["code"], "invalid_grant");
  EXPECT_TRUE(second.body["error"].is_string());
}

TEST(CodeExchange, AMismatchedVerifierIsRefusedAndSpendsTheCode) {
  TestServer server;
  std::string code = server.approve("admin@tallyvane.test");
  const std::string other_verifier = crypto::random_token();
  auto wrong = server.post_json("/api/tallyvane/desktop/token", token_body(code, other_verifier));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body["code"], "invalid_grant");
  // A failed exchange spends the code too, so even the right verifier is refused afterwards.
  auto right = server.post_json("/api/tallyvane/desktop/token", token_body(code, kRfcVerifier));
  EXPECT_EQ(right.status, 400);
}

TEST(CodeExchange, ACodeFromAnotherChallengeDoesNotMatchTheVerifier) {
  TestServer server;
  const std::string verifier = crypto::random_token();
  // A code approved for the challenge of a random verifier is bound to that challenge;
  // kRfcVerifier does not match it.
  std::string code = server.approve("admin@tallyvane.test", crypto::s256_challenge(verifier));
  ASSERT_FALSE(code.empty());
  auto rfc = server.post_json("/api/tallyvane/desktop/token", token_body(code, kRfcVerifier));
  EXPECT_EQ(rfc.status, 400);

  // A fresh code is needed because the refused exchange above spent the first one.
  std::string fresh = server.approve("admin@tallyvane.test", crypto::s256_challenge(verifier));
  auto own = server.post_json("/api/tallyvane/desktop/token", token_body(fresh, verifier));
  EXPECT_EQ(own.status, 200);
}

TEST(CodeExchange, CodesExpireAfterFiveMinutes) {
  TestServer server;
  std::string fresh_enough = server.approve("admin@tallyvane.test");
  // At 299 999 ms the code still works; the next code, exchanged after exactly 300 000 ms, is
  // refused, so a code lives for less than five full minutes.
  server.clock().advance_ms(5 * 60 * 1000 - 1);
  EXPECT_EQ(server.post_json("/api/tallyvane/desktop/token", token_body(fresh_enough, kRfcVerifier))
                .status,
            200);

  std::string stale = server.approve("admin@tallyvane.test");
  server.clock().advance_ms(5 * 60 * 1000);
  auto late = server.post_json("/api/tallyvane/desktop/token", token_body(stale, kRfcVerifier));
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.body["code"], "invalid_grant");
}

TEST(TokenEndpoints, MalformedBodiesAre400WithAReadableError) {
  TestServer server;
  const std::string valid_code = server.approve("admin@tallyvane.test");
  struct Case {
    const char* path;
    std::string body;
  };
  // Cases cover text that is not JSON, an empty body, a JSON array, each field missing, a wrong
  // type, an empty verifier and a null one, and the same kinds of bad input for refresh.
  const Case cases[] = {
      {"/api/tallyvane/desktop/token", "not json"},
      {"/api/tallyvane/desktop/token", ""},
      {"/api/tallyvane/desktop/token", "[\"code\"]"},
      {"/api/tallyvane/desktop/token", json{{"code_verifier", kRfcVerifier}}.dump()},
      {"/api/tallyvane/desktop/token", json{{"code", valid_code}}.dump()},
      {"/api/tallyvane/desktop/token", json{{"code", 42}, {"code_verifier", kRfcVerifier}}.dump()},
      {"/api/tallyvane/desktop/token", json{{"code", valid_code}, {"code_verifier", ""}}.dump()},
      {"/api/tallyvane/desktop/token",
       json{{"code", valid_code}, {"code_verifier", nullptr}}.dump()},
      {"/api/tallyvane/desktop/refresh", "{"},
      {"/api/tallyvane/desktop/refresh", "{}"},
      {"/api/tallyvane/desktop/refresh", json{{"refresh_token", true}}.dump()},
  };
  for (const Case& c : cases) {
    auto answer = server.post_json(c.path, c.body);
    EXPECT_EQ(answer.status, 400) << c.path << " " << c.body;
    ASSERT_TRUE(answer.body.is_object()) << c.body;
    EXPECT_TRUE(answer.body["error"].is_string()) << c.body;
  }
  // None of the refused bodies spent the code.
  EXPECT_EQ(
      server.post_json("/api/tallyvane/desktop/token", token_body(valid_code, kRfcVerifier)).status,
      200);
}

TEST(Refresh, RotatesTheRefreshTokenAndKeepsTheSession) {
  TestServer server;
  Session first = server.sign_in("admin@tallyvane.test");

  // Each refresh returns a new token pair in the same session with a full 3600-second lifetime,
  // and the new refresh token can itself be refreshed.
  auto rotated =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(first.refresh_token));
  ASSERT_EQ(rotated.status, 200) << rotated.body.dump();
  EXPECT_EQ(rotated.body["session_id"], first.session_id);
  EXPECT_EQ(rotated.body["expires_in"], 3600);
  EXPECT_NE(rotated.body["refresh_token"], first.refresh_token);
  EXPECT_NE(rotated.body["access_token"], first.access_token);
  EXPECT_EQ(server.get("/api/auth/self/profile", rotated.body["access_token"]).status, 200);

  auto again = server.post_json("/api/tallyvane/desktop/refresh",
                                refresh_body(rotated.body["refresh_token"]));
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["session_id"], first.session_id);
  EXPECT_NE(again.body["refresh_token"], rotated.body["refresh_token"]);
}

// Two consoles that refresh with the same token at nearly the same time end
// on one session: the repeat gets the successor the first one got.
TEST(Refresh, ARepeatOfThePreviousTokenWithinSixtySecondsGetsTheSameSuccessor) {
  TestServer server;
  Session first = server.sign_in("admin@tallyvane.test");
  auto rotated =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(first.refresh_token));
  ASSERT_EQ(rotated.status, 200);

  // Exactly 60 000 ms after the rotation still counts as within the window; one more millisecond
  // counts as reuse in the next test.
  server.clock().advance_ms(60'000);
  auto repeat =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(first.refresh_token));
  ASSERT_EQ(repeat.status, 200) << repeat.body.dump();
  EXPECT_EQ(repeat.body["access_token"], rotated.body["access_token"]);
  EXPECT_EQ(repeat.body["refresh_token"], rotated.body["refresh_token"]);
  EXPECT_EQ(repeat.body["session_id"], first.session_id);
  // The repeat returns the stored successor rather than minting a new pair, so its lifetime is
  // what remains: 3600 - 60 = 3540 seconds.
  EXPECT_EQ(repeat.body["expires_in"], 3600 - 60) << "the successor's remaining lifetime";

  // The shared successor keeps working for both.
  EXPECT_EQ(server.get("/api/auth/self/profile", repeat.body["access_token"]).status, 200);
  auto next = server.post_json("/api/tallyvane/desktop/refresh",
                               refresh_body(repeat.body["refresh_token"]));
  EXPECT_EQ(next.status, 200);
}

// Any other reuse of a spent refresh token means that someone else holds it:
// every token of that session stops working, and other sessions go on.
TEST(Refresh, AnOlderReuseRevokesTheWholeSession) {
  struct Case {
    const char* what;
    int64_t wait_ms;        // after the first rotation
    bool rotate_successor;  // the successor was itself refreshed before the reuse
  };
  // Reuse of the first refresh token at 60 001 ms, just past the window; at 1 000 ms, inside the
  // window but after its successor was already rotated, so it is no longer a repeat of the latest
  // rotation; and at 120 000 ms after such a rotation.
  const Case cases[] = {
      {"repeat after more than sixty seconds", 60'001, false},
      {"repeat after the successor was refreshed", 1'000, true},
      {"repeat long after the successor was refreshed", 120'000, true},
  };
  for (const Case& c : cases) {
    TestServer server;
    Session victim = server.sign_in("admin@tallyvane.test");
    // A second session of the same user shows that revocation is per session, not per account.
    Session bystander = server.sign_in("admin@tallyvane.test");
    auto second =
        server.post_json("/api/tallyvane/desktop/refresh", refresh_body(victim.refresh_token));
    ASSERT_EQ(second.status, 200) << c.what;
    std::string live_access = second.body["access_token"];
    std::string live_refresh = second.body["refresh_token"];
    if (c.rotate_successor) {
      auto third = server.post_json("/api/tallyvane/desktop/refresh", refresh_body(live_refresh));
      ASSERT_EQ(third.status, 200) << c.what;
      live_access = third.body["access_token"];
      live_refresh = third.body["refresh_token"];
    }
    server.clock().advance_ms(c.wait_ms);

    // The reuse is refused with 401 refresh_token_reused, and every token of that session, old or
    // live, stops working.
    auto reuse =
        server.post_json("/api/tallyvane/desktop/refresh", refresh_body(victim.refresh_token));
    EXPECT_EQ(reuse.status, 401) << c.what;
    EXPECT_EQ(reuse.body.value("code", ""), "refresh_token_reused") << c.what;
    EXPECT_EQ(server.get("/api/auth/self/profile", live_access).status, 401) << c.what;
    EXPECT_EQ(server.get("/api/auth/self/profile", victim.access_token).status, 401) << c.what;
    EXPECT_EQ(server.post_json("/api/tallyvane/desktop/refresh", refresh_body(live_refresh)).status,
              401)
        << c.what;

    // The bystander session keeps both its access token and its refresh token.
    EXPECT_EQ(server.get("/api/auth/self/profile", bystander.access_token).status, 200) << c.what;
    EXPECT_EQ(
        server.post_json("/api/tallyvane/desktop/refresh", refresh_body(bystander.refresh_token))
            .status,
        200)
        << c.what;
  }
}

TEST(Refresh, UnknownRefreshTokensAre401) {
  TestServer server;
  // A random token that was never issued gets 401, not 400, since the body itself is well formed.
  auto answer =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(crypto::random_token()));
  EXPECT_EQ(answer.status, 401);
  EXPECT_TRUE(answer.body["error"].is_string());
}

TEST(Refresh, SessionsOfDifferentSignInsStayApart) {
  TestServer server;
  Session admin = server.sign_in("admin@tallyvane.test");
  Session viewer = server.sign_in("viewer@tallyvane.test");
  EXPECT_NE(admin.session_id, viewer.session_id);
  auto rotated =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(viewer.refresh_token));
  ASSERT_EQ(rotated.status, 200);
  // The rotated token of the viewer's session still resolves to the viewer, not to the
  // administrator signed in first.
  auto profile = server.get("/api/auth/self/profile", rotated.body["access_token"]);
  EXPECT_EQ(profile.body["email"], "viewer@tallyvane.test");
}

TEST(AccessTokens, ExpireAfterTheConfiguredLifetime) {
  ServiceOptions options;
  // With a 60-second lifetime the token works at 59 000 ms and reports token_expired at exactly 60
  // 000 ms.
  options.access_ttl_seconds = 60;
  TestServer server(options);
  Session session = server.sign_in("admin@tallyvane.test");
  EXPECT_EQ(session.expires_in, 60);

  server.clock().advance_ms(59 * 1000);
  EXPECT_EQ(server.get("/api/auth/self/profile", session.access_token).status, 200);

  server.clock().advance_ms(1000);
  auto expired = server.get("/api/auth/self/profile", session.access_token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["code"], "token_expired");

  // The refresh token outlives the access token and restores access.
  auto rotated =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(session.refresh_token));
  ASSERT_EQ(rotated.status, 200);
  EXPECT_EQ(server.get("/api/auth/self/profile", rotated.body["access_token"]).status, 200);
}

// Reads the whole file as raw bytes, so database pages are searched as they are on disk.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Secrets, CodesAndTokensAreStoredOnlyAsHashes) {
  TestServer server;
  std::string code = server.approve("admin@tallyvane.test");
  auto grant = server.post_json("/api/tallyvane/desktop/token", token_body(code, kRfcVerifier));
  ASSERT_EQ(grant.status, 200);
  auto refreshed =
      server.post_json("/api/tallyvane/desktop/refresh", refresh_body(grant.body["refresh_token"]));
  ASSERT_EQ(refreshed.status, 200);
  // The code and both token pairs, before and after rotation, must appear nowhere in the data
  // directory's files.
  const std::string secrets[] = {code, grant.body["access_token"], grant.body["refresh_token"],
                                 refreshed.body["access_token"], refreshed.body["refresh_token"]};

  std::string stored;
  for (const auto& entry : std::filesystem::directory_iterator(server.data_dir())) {
    if (!entry.is_regular_file()) continue;  // the photos folder
    stored += read_file(entry.path());
  }
  ASSERT_FALSE(stored.empty());
  for (const std::string& secret : secrets) {
    EXPECT_EQ(stored.find(secret), std::string::npos) << "a secret is stored in the clear";
  }
  // The SHA-256 hex of the access token is found, which shows the scan reached the stored records
  // and that this is the form they are kept in.
  EXPECT_NE(stored.find(crypto::sha256_hex(grant.body["access_token"].get<std::string>())),
            std::string::npos);
}

}  // namespace
}  // namespace tallyvane::testing
