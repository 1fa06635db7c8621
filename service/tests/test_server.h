// A local service on a free loopback port with its own throw-away data
// directory and a manual clock, plus helpers that sign in like the console.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "server/local_service.h"

namespace tallyvane::testing {

// 2026-12-13T09:00:00Z, a fixed "now" for every test server.
inline constexpr int64_t kTestEpochMs = 1797152400000;

// The verifier/challenge pair of RFC 7636 appendix B.
inline constexpr const char* kRfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
inline constexpr const char* kRfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

struct Session {
  std::string access_token;
  std::string refresh_token;
  int64_t expires_in = 0;
  std::string session_id;
};

class TestServer {
 public:
  // Without a data directory in `options` the server makes (and later
  // removes) a fresh one.
  explicit TestServer(ServiceOptions options = {});
  ~TestServer();

  httplib::Client client() const;
  // The Origin header a browser sends with the approval page's form.
  httplib::Headers own_origin() const;
  int port() const { return service_->port(); }
  ManualClock& clock() { return clock_; }
  LocalService& service() { return *service_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // Approves the RFC challenge as the account with `email` on the approval
  // page and returns the one-time code from the redirect.
  std::string approve(const std::string& email, const std::string& challenge = kRfcChallenge);
  // The whole sign-in: approve, then exchange the code with the RFC verifier.
  Session sign_in(const std::string& email);

  // GET with a bearer token; the body parsed as JSON (null when not JSON).
  struct Answer {
    int status = 0;
    nlohmann::json body;
    std::string text;                 // the raw body
    std::string content_disposition;  // the header, when sent
  };
  Answer get(const std::string& path, const std::string& token);
  Answer post_json(const std::string& path, const std::string& body);
  // Any method with a bearer token (none when empty) and, unless it is null,
  // a JSON body.
  Answer send(const std::string& method, const std::string& path, const std::string& token,
              const nlohmann::json& body = nullptr);
  // The candidates' names of a campaign's first race, in ballot order.
  std::vector<std::string> first_race_candidates(const std::string& campaign_id);
  // A JSON request ("POST" or "PUT") with a bearer token.
  Answer send_json(const std::string& method, const std::string& path, const nlohmann::json& body,
                   const std::string& token);

 private:
  std::filesystem::path data_dir_;
  bool owns_data_dir_ = false;  // removed with the server when it made it
  ManualClock clock_{kTestEpochMs};
  std::unique_ptr<LocalService> service_;
  std::thread thread_;
};

// A fresh empty directory under the system's temporary directory.
std::filesystem::path make_temp_dir(const std::string& prefix);

// A suite whose tests share one server and one signed-in administrator.
class AdminSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    admin_ = new Session(server_->sign_in("admin@tallyvane.test"));
  }
  static void TearDownTestSuite() {
    delete admin_;
    delete server_;
    admin_ = nullptr;
    server_ = nullptr;
  }
  // The first column of a query's first row: its text (empty when there is
  // no row or it is null) or its number (-1 when there is no row).
  static std::string text(const std::string& query, const std::vector<storage::Value>& args) {
    return server_->service().context().db.with([&](storage::Database::Connection& db) {
      auto row = db.prepare(query);
      row.bind_all(args);
      return row.step() && !row.is_null(0) ? row.text_at(0) : std::string();
    });
  }
  static int64_t number(const std::string& query, const std::vector<storage::Value>& args) {
    return server_->service().context().db.with([&](storage::Database::Connection& db) {
      auto row = db.prepare(query);
      row.bind_all(args);
      return row.step() ? row.int_at(0) : int64_t{-1};
    });
  }

  static inline TestServer* server_ = nullptr;
  static inline Session* admin_ = nullptr;
};

}  // namespace tallyvane::testing
