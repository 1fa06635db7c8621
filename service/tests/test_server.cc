/*
 * Starts a LocalService on a free loopback port in a background thread, backed by a throw-away
 * data directory, and gives tests HTTP helpers that talk to it. When the caller leaves the data
 * directory unset, the constructor makes a temporary one and, unless `reset` is set, copies in a
 * database seeded once per process. The constructor binds, starts `serve()` on its own thread and
 * waits until the service reports running; the destructor stops, joins and destroys the service
 * before removing any directory it made. `approve` scrapes the approval page and submits its form,
 * and `sign_in` exchanges the returned code for tokens.
 */
#include "tests/test_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "seed/seed.h"
#include "storage/schema.h"

namespace tallyvane::testing {

// Prefix, process id and a random number together keep parallel test processes and repeated calls
// from sharing a directory.
std::filesystem::path make_temp_dir(const std::string& prefix) {
  std::random_device random;
  auto dir = std::filesystem::temp_directory_path() /
             (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

namespace {

// Seeding derives thousands of results and takes many seconds in a sanitizer
// build, and every test server starts at the same fixed time, so the election
// is seeded once per test process and each fresh server starts on a copy.
class SeededTemplate {
 public:
  // Schema and election go in one transaction, seeded at kTestEpochMs, so each copy matches a
  // server whose manual clock starts at that time.
  SeededTemplate() : dir_(make_temp_dir("tallyvane-local-template")) {
    storage::Database db(file());
    db.with([](storage::Database::Connection& conn) {
      conn.transaction([&] {
        storage::create_schema(conn);
        seed::seed_election(conn, kTestEpochMs);
      });
    });
  }
  // The error_code overload keeps a failed removal from throwing while statics are destroyed at
  // process exit.
  ~SeededTemplate() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path file() const { return dir_ / kDatabaseFile; }

 private:
  std::filesystem::path dir_;
};

void copy_seeded_database(const std::filesystem::path& data_dir) {
  // A function-local static is built on the first call only, so just the first server that needs a
  // seeded database pays for seeding; it is destroyed, and its directory removed, at process exit.
  static SeededTemplate seeded;
  std::filesystem::copy_file(seeded.file(), data_dir / kDatabaseFile);
}

}  // namespace

TestServer::TestServer(ServiceOptions options) {
  // Comparing against a default ServiceOptions detects that the caller left data_dir unset; only
  // then does this server own the directory and later delete it.
  if (options.data_dir == ServiceOptions{}.data_dir) {
    data_dir_ = make_temp_dir("tallyvane-local-test");
    options.data_dir = data_dir_;
    owns_data_dir_ = true;
    if (!options.reset) copy_seeded_database(data_dir_);
  } else {
    // A caller-given directory is used as is and never removed here.
    data_dir_ = options.data_dir;
  }
  // Port 0 lets the system pick a free port; tests read the real one back through port().
  options.port = 0;
  service_ = std::make_unique<LocalService>(options, clock_);
  // Binding happens on this thread before serve() runs on its own, and the loop below polls every
  // 2 ms so the constructor returns only once requests can be served.
  service_->bind();
  thread_ = std::thread([this] { service_->serve(); });
  while (!service_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// stop() lets serve() return so join() can finish; the service is destroyed before its directory
// is removed.
TestServer::~TestServer() {
  service_->stop();
  thread_.join();
  service_.reset();
  if (owns_data_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
  }
}

// A fresh client per call, with a 5-second connect timeout and a 30-second read timeout.
httplib::Client TestServer::client() const {
  httplib::Client client("127.0.0.1", service_->port());
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  return client;
}

// The first race is the one with the lowest sort_order, ties broken by id; a campaign with no
// races yields an empty list because the subquery matches nothing.
std::vector<std::string> TestServer::first_race_candidates(const std::string& campaign_id) {
  return service_->context().db.with([&](storage::Database::Connection& db) {
    auto rows = db.prepare(
        "SELECT name FROM candidates WHERE race_id = (SELECT id FROM races WHERE "
        "campaign_id = ? ORDER BY sort_order, id LIMIT 1) ORDER BY sort_order");
    rows.bind_all({campaign_id});
    std::vector<std::string> names;
    while (rows.step()) names.push_back(rows.text_at(0));
    return names;
  });
}

// Built from the bound port so it matches the service's own address.
httplib::Headers TestServer::own_origin() const {
  return {{"Origin", "http://127.0.0.1:" + std::to_string(port())}};
}

// Returns an empty string at the first step that fails, so callers only need to check for empty.
std::string TestServer::approve(const std::string& email, const std::string& challenge) {
  auto cli = client();
  auto page = cli.Get("/desktop/authorize?challenge=" + challenge + "&device=Test%20device");
  if (!page || page->status != 200) return {};
  // Read the account's id from its approval form, as a browser would submit it.
  const std::string button = "Approve as " + email + "</button>";
  // Locates this account's button, searches back to the form that holds it, then forward for the
  // user_id field; a field found past the button belongs to a later form and is rejected.
  size_t at = page->body.find(button);
  if (at == std::string::npos) return {};
  size_t form = page->body.rfind("<form", at);
  const std::string marker = "name=\"user_id\" value=\"";
  size_t id_at = page->body.find(marker, form);
  if (id_at == std::string::npos || id_at > at) return {};
  id_at += marker.size();
  // The id runs from the marker to the next double quote.
  std::string user_id = page->body.substr(id_at, page->body.find('"', id_at) - id_at);

  httplib::Params form_fields = {{"challenge", challenge},
                                 {"device", "Test device"},
                                 {"decision", "approve"},
                                 {"user_id", user_id}};
  auto res = cli.Post("/desktop/authorize", own_origin(), form_fields);
  // A successful approval answers 302 with the code in the Location header.
  if (!res || res->status != 302) return {};
  const std::string location = res->get_header_value("Location");
  const std::string prefix = "tallyvane://auth/callback?code=";
  // rfind at position 0 is a starts-with test.
  if (location.rfind(prefix, 0) != 0) return {};
  return location.substr(prefix.size());
}

Session TestServer::sign_in(const std::string& email) {
  // approve uses kRfcChallenge by default, which pairs with kRfcVerifier below.
  std::string code = approve(email);
  // EXPECT rather than ASSERT lets the test go on; on failure an empty Session is returned.
  EXPECT_FALSE(code.empty()) << "approval failed for " << email;
  nlohmann::json body = {{"code", code}, {"code_verifier", kRfcVerifier}};
  Answer answer = post_json("/api/tallyvane/desktop/token", body.dump());
  EXPECT_EQ(answer.status, 200) << answer.body.dump();
  Session session;
  // Fields are read only on 200; at() throws if one is missing.
  if (answer.status == 200) {
    session.access_token = answer.body.at("access_token").get<std::string>();
    session.refresh_token = answer.body.at("refresh_token").get<std::string>();
    session.expires_in = answer.body.at("expires_in").get<int64_t>();
    session.session_id = answer.body.at("session_id").get<std::string>();
  }
  return session;
}

TestServer::Answer TestServer::get(const std::string& path, const std::string& token) {
  auto cli = client();
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto res = cli.Get(path, headers);
  // A transport failure gives a default Answer with status 0.
  if (!res) return {};
  // Parsing without exceptions keeps a non-JSON body from throwing; `text` keeps it raw.
  return {res->status, nlohmann::json::parse(res->body, nullptr, false), res->body,
          res->get_header_value("Content-Disposition")};
}

TestServer::Answer TestServer::post_json(const std::string& path, const std::string& body) {
  auto cli = client();
  auto res = cli.Post(path, body, "application/json");
  if (!res) return {};
  return {res->status, nlohmann::json::parse(res->body, nullptr, false), res->body, {}};
}

TestServer::Answer TestServer::send_json(const std::string& method, const std::string& path,
                                         const nlohmann::json& body, const std::string& token) {
  auto cli = client();
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // Any method other than "PUT" is sent as POST.
  auto res = method == "PUT" ? cli.Put(path, headers, body.dump(), "application/json")
                             : cli.Post(path, headers, body.dump(), "application/json");
  if (!res) return {};
  return {res->status, nlohmann::json::parse(res->body, nullptr, false), res->body, {}};
}

// A hand-built Request lets any method through; the body and its Content-Type are added only when
// `body` is not null.
TestServer::Answer TestServer::send(const std::string& method, const std::string& path,
                                    const std::string& token, const nlohmann::json& body) {
  auto cli = client();
  httplib::Request req;
  req.method = method;
  req.path = path;
  if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
  if (!body.is_null()) {
    req.body = body.dump();
    req.headers.emplace("Content-Type", "application/json");
  }
  auto res = cli.send(req);
  if (!res) return {};
  return {res->status, nlohmann::json::parse(res->body, nullptr, false), res->body,
          res->get_header_value("Content-Disposition")};
}

}  // namespace tallyvane::testing
