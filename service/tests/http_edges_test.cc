// Cross-origin rules, error bodies, body limits, console files, concurrent
// clients and the process's own start and stop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/server_process.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

TEST(Cors, PreflightIsAnsweredForTheConsoleOrigins) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  const std::string allowed[] = {"app://localhost", "http://127.0.0.1:" + port,
                                 "http://localhost:" + port, "http://localhost:5173",
                                 "http://127.0.0.1:5173"};
  for (const std::string& origin : allowed) {
    auto res = server.client().Options(
        "/api/tallyvane/campaigns",
        {{"Origin", origin},
         {"Access-Control-Request-Method", "POST"},
         {"Access-Control-Request-Headers", "authorization, content-type"}});
    ASSERT_TRUE(res) << origin;
    EXPECT_EQ(res->status, 204) << origin;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), origin);
    const std::string headers = res->get_header_value("Access-Control-Allow-Headers");
    EXPECT_NE(headers.find("Authorization"), std::string::npos);
    EXPECT_NE(headers.find("Content-Type"), std::string::npos);
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("POST"),
              std::string::npos);
  }
}

TEST(Cors, OtherOriginsGetNoGrant) {
  TestServer server;
  const std::string refused[] = {"https://evil.example", "http://localhost:9999",
                                 "app://localhost.evil", "null", "http://127.0.0.1:5174"};
  for (const std::string& origin : refused) {
    auto preflight = server.client().Options(
        "/api/tallyvane/campaigns", {{"Origin", origin}, {"Access-Control-Request-Method", "GET"}});
    ASSERT_TRUE(preflight) << origin;
    EXPECT_EQ(preflight->status, 403) << origin;
    EXPECT_FALSE(preflight->has_header("Access-Control-Allow-Origin")) << origin;

    auto get = server.client().Get("/api/tallyvane/campaigns", {{"Origin", origin}});
    ASSERT_TRUE(get);
    EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin")) << origin;
  }
}

TEST(Cors, AnswersToAllowedOriginsExposeContentDispositionEvenOnErrors) {
  TestServer server;
  Session session = server.sign_in("admin@tallyvane.test");
  auto ok = server.client().Get(
      "/api/tallyvane/campaigns",
      {{"Origin", "app://localhost"}, {"Authorization", "Bearer " + session.access_token}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_NE(ok->get_header_value("Access-Control-Expose-Headers").find("Content-Disposition"),
            std::string::npos);

  auto unauthorised =
      server.client().Get("/api/tallyvane/campaigns", {{"Origin", "app://localhost"}});
  ASSERT_TRUE(unauthorised);
  EXPECT_EQ(unauthorised->status, 401);
  EXPECT_EQ(unauthorised->get_header_value("Access-Control-Allow-Origin"), "app://localhost");
}

TEST(ErrorBodies, UnknownPathsAndOversizedBodiesAnswerJson) {
  TestServer server;
  auto missing = server.get("/api/tallyvane/no-such-thing", "");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["code"], "not_found");

  auto big = server.post_json("/api/tallyvane/desktop/token",
                              "{\"code\":\"" + std::string(1024 * 1024 + 16, 'a') + "\"}");
  EXPECT_EQ(big.status, 413);
  EXPECT_TRUE(big.body["error"].is_string());

  // Just under the limit is read and judged on its content.
  auto fits = server.post_json("/api/tallyvane/desktop/token",
                               "{\"code\":\"" + std::string(1000 * 1000, 'a') + "\"}");
  EXPECT_EQ(fits.status, 400);
}

class ConsoleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("tallyvane-console-test");
    dist_ = root_ / "dist";
    std::filesystem::create_directories(dist_ / "assets");
    write(dist_ / "index.html", "<!doctype html><title>console</title>");
    write(dist_ / "assets" / "index-abc.js", "export const x = 1;");
    write(dist_ / "assets" / "index-abc.css", "body{}");
    write(dist_ / "assets" / "inter.woff2", "wOF2");
    write(root_ / "secret.txt", "top secret");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
  }

  std::filesystem::path root_;
  std::filesystem::path dist_;
};

TEST_F(ConsoleFiles, ServesTheBuiltConsoleWithContentTypes) {
  ServiceOptions options;
  options.console_dir = dist_;
  TestServer server(options);
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/", "text/html"},
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/assets/inter.woff2", "font/woff2"},
  };
  for (const Case& c : cases) {
    auto res = server.client().Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_NE(res->get_header_value("Content-Type").find(c.type), std::string::npos)
        << c.path << " " << res->get_header_value("Content-Type");
  }
  // The API and the approval page still answer beside the files.
  EXPECT_EQ(server.get("/api/tallyvane/campaigns", "").status, 401);
}

TEST_F(ConsoleFiles, NothingOutsideTheDirectoryIsServed) {
  ServiceOptions options;
  options.console_dir = dist_;
  TestServer server(options);
  const char* paths[] = {"/../secret.txt",           "/%2e%2e/secret.txt",
                         "/assets/../../secret.txt", "/assets/%2E%2E/%2E%2E/secret.txt",
                         "/..%2fsecret.txt",         "/assets/..%2F..%2Fsecret.txt"};
  for (const char* path : paths) {
    auto res = server.client().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_NE(res->status, 200) << path;
    EXPECT_EQ(res->body.find("top secret"), std::string::npos) << path;
  }
}

TEST_F(ConsoleFiles, ADirectoryWithoutIndexIsRefusedAtStart) {
  ServiceOptions options;
  options.data_dir = root_ / "data";
  options.console_dir = root_ / "nowhere";
  EXPECT_THROW(LocalService(options, SystemClock()), StartupError);
}

TEST(Concurrency, ManyClientsAtOnceAllSucceed) {
  TestServer server;
  constexpr int kClients = 24;
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&server, &good, i] {
      const char* email = i % 2 ? "admin@tallyvane.test" : "reviewer@tallyvane.test";
      Session session = server.sign_in(email);
      auto list = server.get("/api/tallyvane/campaigns", session.access_token);
      auto rotated =
          server.post_json("/api/tallyvane/desktop/refresh",
                           nlohmann::json{{"refresh_token", session.refresh_token}}.dump());
      if (list.status == 200 && list.body["count"].get<int>() > 0 && rotated.status == 200) ++good;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(good.load(), kClients);
}

TEST(Concurrency, ACodePresentedManyTimesAtOnceWorksOnlyOnce) {
  TestServer server;
  const std::string code = server.approve("viewer@tallyvane.test");
  const std::string body = nlohmann::json{{"code", code}, {"code_verifier", kRfcVerifier}}.dump();
  constexpr int kAttempts = 12;
  std::atomic<int> granted{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> attempts;
  for (int i = 0; i < kAttempts; ++i) {
    attempts.emplace_back([&] {
      auto answer = server.post_json("/api/tallyvane/desktop/token", body);
      if (answer.status == 200) ++granted;
      if (answer.status == 400) ++refused;
    });
  }
  for (auto& attempt : attempts) attempt.join();
  EXPECT_EQ(granted.load(), 1);
  EXPECT_EQ(refused.load(), kAttempts - 1);
}

TEST(Concurrency, ARefreshTokenPresentedManyTimesAtOnceRotatesOnce) {
  TestServer server;
  Session session = server.sign_in("admin@tallyvane.test");
  const std::string body = nlohmann::json{{"refresh_token", session.refresh_token}}.dump();
  constexpr int kAttempts = 12;
  std::vector<TestServer::Answer> answers(kAttempts);
  std::vector<std::thread> attempts;
  for (int i = 0; i < kAttempts; ++i) {
    attempts.emplace_back(
        [&, i] { answers[i] = server.post_json("/api/tallyvane/desktop/refresh", body); });
  }
  for (auto& attempt : attempts) attempt.join();
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["access_token"], answers[0].body["access_token"]);
    EXPECT_EQ(answer.body["refresh_token"], answers[0].body["refresh_token"]);
  }
  EXPECT_NE(answers[0].body["refresh_token"], session.refresh_token);
}

// A page on another name that resolves to 127.0.0.1 (DNS rebinding) sends its
// own name as Host: only the service's own loopback address is answered.
TEST(DnsRebinding, OnlyTheServicesOwnHostIsAnswered) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  const std::string other_port = std::to_string(server.port() == 65535 ? 1 : server.port() + 1);
  struct Case {
    std::string host;
    bool answered;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, true},
      {"localhost:" + port, true},
      {"LocalHost:" + port, true},
      {"evil.example:" + port, false},
      {"127.0.0.1.nip.io:" + port, false},
      {"127.0.0.1:" + other_port, false},
      {"localhost", false},
      {"127.0.0.1", false},
      {"[::1]:" + port, false},
      {"localhost.:" + port, false},
      {"", false},
  };
  const char* const paths[] = {"/api/tallyvane/campaigns", "/desktop/authorize?challenge=x",
                               "/api/tallyvane/desktop/refresh"};
  for (const Case& c : cases) {
    for (const char* path : paths) {
      auto res = server.client().Get(path, {{"Host", c.host}});
      ASSERT_TRUE(res) << c.host << " " << path;
      if (c.answered) {
        EXPECT_NE(res->status, 421) << c.host << " " << path;
      } else {
        EXPECT_EQ(res->status, 421) << c.host << " " << path;
        auto body = nlohmann::json::parse(res->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.host << " " << path;
        EXPECT_EQ(body.value("code", ""), "host_not_allowed") << c.host << " " << path;
      }
    }
  }
  // A rebinding page's form post never reaches the approval either.
  httplib::Params form = {
      {"challenge", kRfcChallenge}, {"decision", "approve"}, {"user_id", "usr-admin"}};
  auto post = server.client().Post(
      "/desktop/authorize",
      {{"Host", "evil.example:" + port}, {"Origin", "http://evil.example:" + port}}, form);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 421);
  EXPECT_FALSE(post->has_header("Location"));
}

TEST(Process, PrintsWhereItListensAndStopsCleanlyOnSigterm) {
  auto data = make_temp_dir("tallyvane-process-test");
  const ServerProcess server = start_server_process(TALLYVANE_LOCAL_BINARY, data);
  ASSERT_GT(server.pid, 0);
  ASSERT_NE(server.port, 0) << server.first_line;

  httplib::Client client("127.0.0.1", server.port);
  auto page = client.Get("/desktop/authorize?challenge=" + std::string(kRfcChallenge));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  const int status = stop_server_process(server);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace tallyvane::testing
