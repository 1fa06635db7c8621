// The route wrapper on its own: a small database with two campaigns and three
// users, routes registered with different needs, and what each caller gets.
#include "routes/router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "auth/sessions.h"
#include "core/api_error.h"
#include "core/clock.h"
#include "storage/schema.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using routes::Method;

// Fixture that, for each test, builds a fresh database, session store and HTTP server, registers
// four routes through routes::Router, and serves them from a background thread so each case makes
// a real HTTP call.
class RouterTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order (dir_, clock_, db_, sessions_, service_), so the
  // directory exists before db_ opens its file and sessions_ receives an already built db_ and
  // clock_.
  RouterTest()
      : dir_(make_temp_dir("tallyvane-router-test")),
        db_(dir_ / "router.sqlite3"),
        sessions_(db_, clock_, 3600),
        service_{.db = db_, .sessions = sessions_} {
    // Membership matrix the cases rely on: usr-lead belongs to both campaigns with results.review,
    // usr-clerk belongs only to cmp-open with campaign.read alone, and usr-stranger belongs to no
    // campaign.
    db_.with([](storage::Database::Connection& db) {
      storage::create_schema(db);
      for (const char* user : {"usr-lead", "usr-clerk", "usr-stranger"}) {
        db.prepare(
              "INSERT INTO users(id, email, role, created_at, listing_order) "
              "VALUES (?, ?, 'campaign_viewer', '2026-01-01T00:00:00.000Z', 0)")
            .run({std::string(user), std::string(user) + "@example.test"});
      }
      // cmp-mfa sets requires_mfa to 1, and the cases expect usr-lead to be refused there with
      // mfa_required even though that membership holds results.review.
      for (auto [id, mfa] : {std::pair{"cmp-open", 0}, std::pair{"cmp-mfa", 1}}) {
        db.prepare(
              "INSERT INTO campaigns(id, name, race_type, candidate_name, status, created_at, "
              "plan_tier, requires_mfa, listing_order) VALUES (?, 'Test', 'mp', 'A', 'active', "
              "'2026-01-01T00:00:00.000Z', 'candidate', ?, 0)")
            .run({std::string(id), int64_t{mfa}});
      }
      // One prepared statement is reused for all three memberships; capabilities are stored as a
      // JSON array in text.
      auto member = db.prepare(
          "INSERT INTO memberships(user_id, campaign_id, role, capabilities) VALUES (?, ?, ?, ?)");
      member.run({std::string("usr-lead"), std::string("cmp-open"), std::string("campaign_admin"),
                  std::string(R"(["campaign.read","results.review"])")});
      member.run({std::string("usr-clerk"), std::string("cmp-open"), std::string("campaign_viewer"),
                  std::string(R"(["campaign.read"])")});
      member.run({std::string("usr-lead"), std::string("cmp-mfa"), std::string("campaign_admin"),
                  std::string(R"(["campaign.read","results.review"])")});
    });

    routes::Router router(server_, service_);
    // The single capture group is the campaign id. The cases show that token, membership and
    // capability are all checked before this handler runs, so the handler only echoes what it
    // receives.
    router.campaign(
        Method::Post, R"(/api/tallyvane/campaigns/([^/]+)/review)", "results.review",
        [](const routes::CampaignCall& call, const httplib::Request&, httplib::Response& res) {
          res.set_content(call.caller.user_id + " " + call.campaign_id + " " + call.membership.role,
                          "text/plain");
        });
    // kAnyMember drops the capability requirement but keeps the membership check; the handler
    // reports the size of the membership's capability list, which is 1 for usr-clerk.
    router.campaign(
        Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/any)", routes::kAnyMember,
        [](const routes::CampaignCall& call, const httplib::Request&, httplib::Response& res) {
          res.set_content(std::to_string(call.membership.capabilities.size()), "text/plain");
        });
    // The campaign comes from a record named in the path.
    router.campaign(
        Method::Get, R"(/api/items/([^/]+))", "campaign.read",
        [](routes::ServiceContext&, const httplib::Request& req) -> std::string {
          // The resolver maps item-1 to cmp-open and throws a 404 ApiError otherwise; the
          // bad-token case on this route still gets 401, so the bearer check comes before the
          // resolver.
          if (req.matches[1] == "item-1") return "cmp-open";
          throw ApiError(404, "No such item.", "not_found");
        },
        [](const routes::CampaignCall& call, const httplib::Request&, httplib::Response& res) {
          res.set_content(call.campaign_id, "text/plain");
        });
    // A user route needs only a valid bearer token, so usr-stranger, who has no membership, is
    // still served.
    router.user(Method::Get, "/api/whoami",
                [](const routes::UserCall& call, const httplib::Request&, httplib::Response& res) {
                  res.set_content(call.caller.user_id, "text/plain");
                });
    // Binding to any free loopback port lets several test processes run at once; call() connects
    // to port_.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread, and the loop below waits until the
    // server is running so the first request does not race startup.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // stop() must come first so listen_after_bind returns and join() can finish; the error_code
  // overload keeps a failed directory removal from throwing out of a destructor.
  ~RouterTest() override {
    server_.stop();
    thread_.join();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Gets a real access token by issuing a code and exchanging it with the matching challenge and
  // verifier constants.
  std::string token_for(const std::string& user_id) {
    std::string code = sessions_.issue_code(user_id, kRfcChallenge, "test");
    return sessions_.exchange_code(code, kRfcVerifier).access_token;
  }

  struct Answer {
    int status = 0;
    std::string body;
    std::string code;
  };
  // Sends the Authorization header only for a non-empty token, so "" exercises missing_token and
  // "nope" exercises invalid_token; a transport failure returns a default Answer with status 0.
  Answer call(const char* method, const std::string& path, const std::string& token) {
    httplib::Client client("127.0.0.1", port_);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // Any method other than "POST" is sent as a GET.
    auto res = std::string(method) == "POST" ? client.Post(path, headers, "", "text/plain")
                                             : client.Get(path, headers);
    if (!res) return {};
    // Parsing with exceptions off yields a discarded value on a non-JSON body, so a plain-text
    // success body leaves code empty instead of throwing.
    auto json = nlohmann::json::parse(res->body, nullptr, false);
    std::string code = json.is_object() ? json.value("code", "") : "";
    return {res->status, res->body, code};
  }

  std::filesystem::path dir_;
  ManualClock clock_{kTestEpochMs};
  storage::Database db_;
  auth::Sessions sessions_;
  routes::ServiceContext service_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(RouterTest, ChecksBearerMembershipAndCapabilityBeforeTheHandler) {
  const std::string lead = token_for("usr-lead");
  const std::string clerk = token_for("usr-clerk");
  const std::string stranger = token_for("usr-stranger");
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    std::string token;
    int status;
    std::string code_or_body;
  };
  const Case cases[] = {
      {"capability held: the handler gets the caller", "POST",
       "/api/tallyvane/campaigns/cmp-open/review", lead, 200, "usr-lead cmp-open campaign_admin"},
      {"capability missing", "POST", "/api/tallyvane/campaigns/cmp-open/review", clerk, 403,
       "missing_capability"},
      {"not a member", "POST", "/api/tallyvane/campaigns/cmp-open/review", stranger, 403,
       "not_a_member"},
      {"unknown campaign", "POST", "/api/tallyvane/campaigns/cmp-none/review", lead, 404,
       "not_found"},
      {"two-factor campaign", "POST", "/api/tallyvane/campaigns/cmp-mfa/review", lead, 403,
       "mfa_required"},
      {"no token", "POST", "/api/tallyvane/campaigns/cmp-open/review", "", 401, "missing_token"},
      {"unknown token", "POST", "/api/tallyvane/campaigns/cmp-open/review", "nope", 401,
       "invalid_token"},
      {"any member: no capability needed", "GET", "/api/tallyvane/campaigns/cmp-open/any", clerk,
       200, "1"},
      {"any member: outsiders still refused", "GET", "/api/tallyvane/campaigns/cmp-open/any",
       stranger, 403, "not_a_member"},
      {"campaign looked up from a record", "GET", "/api/items/item-1", clerk, 200, "cmp-open"},
      {"record lookup fails", "GET", "/api/items/item-2", clerk, 404, "not_found"},
      {"record lookup after a bad token", "GET", "/api/items/item-1", "nope", 401, "invalid_token"},
      {"caller-only route", "GET", "/api/whoami", stranger, 200, "usr-stranger"},
      {"caller-only route without a token", "GET", "/api/whoami", "", 401, "missing_token"},
  };
  // Successful rows compare the plain-text body, failing rows compare the JSON code field; each
  // row's description goes into the failure message to identify it.
  for (const Case& c : cases) {
    Answer answer = call(c.method, c.path, c.token);
    EXPECT_EQ(answer.status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, c.code_or_body) << c.what;
    } else {
      EXPECT_EQ(answer.code, c.code_or_body) << c.what;
    }
  }
}

// A campaign route whose pattern has no capture group is rejected with std::logic_error when it is
// registered, before any request arrives.
TEST_F(RouterTest, ACampaignRouteWithoutACampaignCaptureIsAProgrammingError) {
  routes::Router router(server_, service_);
  EXPECT_THROW(router.campaign(
                   Method::Get, "/api/tallyvane/campaigns", routes::kAnyMember,
                   [](const routes::CampaignCall&, const httplib::Request&, httplib::Response&) {}),
               std::logic_error);
}

}  // namespace
}  // namespace tallyvane::testing
