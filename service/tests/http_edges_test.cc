// Cross-origin rules, error bodies, body limits, console files, concurrent
// clients and the process's own start and stop.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <thread>

#include "server/task_queue.h"
#include "tests/server_process.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

// Five origins are tried: the app scheme, the service's own port on both loopback names, and port
// 5173 on both names. Each must get a 204 that echoes the exact origin back. The next test refuses
// the 5173 pair once dev_server_origins is off.
TEST(Cors, PreflightIsAnsweredForTheConsoleOrigins) {
  ServiceOptions development;
  development.dev_server_origins = true;
  TestServer server(development);
  const std::string port = std::to_string(server.port());
  // The own-port origins are built from server.port(), so they match whatever port this test
  // server was given.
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
    // find() lets the header list the names in any order, among others. The test looks for the
    // capitalised names even though the request asked in lower case.
    EXPECT_NE(headers.find("Authorization"), std::string::npos);
    EXPECT_NE(headers.find("Content-Type"), std::string::npos);
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("POST"),
              std::string::npos);
  }
}

TEST(Cors, OtherOriginsGetNoGrant) {
  // Outside development builds the development server is another origin.
  ServiceOptions release;
  // Release options leave out the 5173 origins, so they are refused here beside near-misses: a
  // suffix on the app host, the literal "null" origin, and neighbouring ports.
  release.dev_server_origins = false;
  TestServer server(release);
  const std::string refused[] = {"https://evil.example", "http://localhost:9999",
                                 "app://localhost.evil", "null", "http://127.0.0.1:5174",
                                 "http://localhost:5173", "http://127.0.0.1:5173"};
  for (const std::string& origin : refused) {
    // A refused preflight gets 403 and no grant. The plain GET after it only has to arrive, but it
    // must carry no Allow-Origin, so a browser on that origin cannot read the answer.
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

// Default options. The grant and Expose-Headers must appear on the 200 and also on the 401 below,
// so a page on an allowed origin can read error bodies and download file names.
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

  // Without an Authorization header the request fails with 401, yet the allowed origin is still
  // echoed.
  auto unauthorised =
      server.client().Get("/api/tallyvane/campaigns", {{"Origin", "app://localhost"}});
  ASSERT_TRUE(unauthorised);
  EXPECT_EQ(unauthorised->status, 401);
  EXPECT_EQ(unauthorised->get_header_value("Access-Control-Allow-Origin"), "app://localhost");
}

TEST(ErrorBodies, UnknownPathsAndOversizedBodiesAnswerJson) {
  TestServer server;
  // An empty token string sends the request unauthenticated, and an unknown API path still gets a
  // JSON body with a code.
  auto missing = server.get("/api/tallyvane/no-such-thing", "");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body["code"], "not_found");

  // The JSON wrapper adds 11 bytes, so this body is 1,048,587 bytes and gets 413. The body at the
  // next step is 1,000,011 bytes and is read. The limit therefore lies between those two sizes.
  auto big = server.post_json("/api/tallyvane/desktop/token",
                              "{\"code\":\"" + std::string(1024 * 1024 + 16, 'a') + "\"}");
  EXPECT_EQ(big.status, 413);
  EXPECT_TRUE(big.body["error"].is_string());

  // Just under the limit is read and judged on its content.
  auto fits = server.post_json("/api/tallyvane/desktop/token",
                               "{\"code\":\"" + std::string(1000 * 1000, 'a') + "\"}");
  // Any status other than 413 would show the body fit. The test pins 400, the answer to this
  // body's content.
  EXPECT_EQ(fits.status, 400);
}

// Sends `head` and then `body_bytes` bytes of chunked body in 64 KiB chunks
// on a raw connection; the status of the answer (0 when none arrives).
int send_raw(int port, const std::string& head, size_t body_bytes) {
  // The socket is connected to the loopback address directly, so no client library can cap or
  // reshape the chunked body or the header lines sent below.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect reports 0, the same as no answer, so the caller's EXPECT_EQ fails instead of
  // the test crashing.
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(sock);
    return 0;
  }
  // The 10 second receive timeout makes recv fail if the server never answers, so the function
  // returns 0 instead of hanging the test.
  timeval timeout{10, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // MSG_NOSIGNAL makes a write to a connection the server has already closed return an error
  // instead of raising SIGPIPE, which would end the test process. A short or failed send counts as
  // the connection being closed.
  const auto send_all = [&](const std::string& text) {
    return ::send(sock, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  };
  bool open = send_all(head);
  const std::string piece(65536, 'z');
  char size_line[32];
  // The chunk size line is the piece length in hex: 65536 gives "10000\r\n".
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  // Only whole pieces are sent, so the body is rounded up to a multiple of 65536. For example, 12
  // MiB is 192 chunks. The loop stops at the first failed send, which is expected once the server
  // has answered 413 and closed the connection partway.
  for (size_t sent = 0; open && sent < body_bytes; sent += piece.size()) {
    open = send_all(size_line + piece + "\r\n");
  }
  // The closing zero-length chunk goes out only if every piece was sent. With body_bytes of 0, as
  // in the header case, nothing follows the head.
  if (open && body_bytes > 0) send_all("0\r\n\r\n");
  // Only the first 64 bytes are read, which is enough for the status line. A single recv may
  // return less.
  std::string answer(64, '\0');
  const ssize_t got = ::recv(sock, answer.data(), answer.size(), 0);
  ::close(sock);
  // "HTTP/1.1 " plus three digits is 12 bytes, so anything shorter, or any other prefix, reports
  // 0. substr(9, 3) takes the status digits.
  if (got < 12 || answer.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::stoi(answer.substr(9, 3));
}

TEST(BodyLimits, ChunkedBodiesHeadersAndRangesAreHeldToTheirLimits) {
  TestServer server;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  std::string many_headers;
  // 150 filler lines on top of Host must be refused with 431 before any route or authentication
  // runs.
  for (int i = 0; i < 150; ++i) many_headers += "X-Filler-" + std::to_string(i) + ": x\r\n";
  struct Case {
    const char* name;
    std::string head;
    size_t chunked_bytes;
    int status;
  };
  const std::string chunked = "Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n";
  // The first two cases show the body limit applies without a token and to a path with no route.
  // Both send 12 MiB in chunks and expect 413. The third case sends one 64 KiB chunk, which is
  // read and answered 400.
  const std::vector<Case> cases = {
      {"a chunked body past the limit, without a token",
       "POST /api/tallyvane/campaigns/x/submissions/sync HTTP/1.1\r\n" + host + chunked + "\r\n",
       12 * 1024 * 1024, 413},
      {"a chunked body past the limit to no route",
       "POST /nowhere HTTP/1.1\r\n" + host + chunked + "\r\n", 12 * 1024 * 1024, 413},
      {"a small chunked body is read",
       "POST /api/tallyvane/desktop/token HTTP/1.1\r\n" + host + chunked + "\r\n", 65536, 400},
      {"150 header lines", "GET /api/tallyvane/campaigns HTTP/1.1\r\n" + host + many_headers + "\r\n",
       0, 431},
  };
  // SCOPED_TRACE tags any failure with the case name, because every case shares the same
  // EXPECT_EQ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send_raw(server.port(), c.head, c.chunked_bytes), c.status);
  }

  // Ranges: never several, never on the service's own answers.
  auto client = server.client();
  // The whole file is fetched once without Range, so its size can be compared with the ranged
  // answers.
  auto whole = client.Get("/maps/kenya-base.geojson");
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  // Both a three-part range and a single range on this service path come back 200 with the full
  // body. The ConsoleFiles test below expects 206 for a single range on console files.
  for (const char* range : {"bytes=0-9,20-29,40-49", "bytes=0-9"}) {
    SCOPED_TRACE(range);
    auto res = client.Get("/maps/kenya-base.geojson", {{"Range", range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body.size(), whole->body.size());
  }
  // The service still answers after all of it.
  EXPECT_EQ(server.get("/api/tallyvane/campaigns", "").status, 401);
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
    // The file holds only four bytes. The test checks the Content-Type the server sends for the
    // .woff2 name.
    write(dist_ / "assets" / "inter.woff2", "wOF2");
    write(root_ / "secret.txt", "top secret");
  }
  // remove_all deletes the whole tree, secret.txt included, so no test leaves files behind.
  void TearDown() override { std::filesystem::remove_all(root_); }

  static void write(const std::filesystem::path& path, const std::string& text) {
    // The temporary ofstream is flushed and closed at the end of this statement, so each file is
    // complete before a server is started on the directory.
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
  // "/" must answer text/html, like /index.html. The script is matched on "javascript" alone, so
  // both text/javascript and application/javascript pass.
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
  // A single range of a file is honoured; a NUL in the path is refused.
  auto part = server.client().Get("/assets/index-abc.js", {{"Range", "bytes=0-5"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "export");
  // %00 decodes to a NUL byte inside the path, which must be refused with 400 and not served as
  // index.html.
  auto nul = server.client().Get("/index.html%00.js");
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->status, 400);
  // The API and the approval page still answer beside the files.
  EXPECT_EQ(server.get("/api/tallyvane/campaigns", "").status, 401);
}

TEST_F(ConsoleFiles, NothingOutsideTheDirectoryIsServed) {
  ServiceOptions options;
  options.console_dir = dist_;
  TestServer server(options);
  // These are six spellings of a step out of dist: plain dots, percent-encoded dots in either
  // case, and encoded slashes. A pass needs only a status other than 200 and no secret text in the
  // body, so 400, 403 or 404 are all accepted.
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

// console_dir names a path that does not exist. The constructor itself must throw StartupError, so
// the mistake shows at start and not on the first request.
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
    // Threads alternate accounts by parity. Odd-numbered threads sign in as admin, even-numbered
    // ones as reviewer. Each thread lists campaigns and rotates its own refresh token.
    clients.emplace_back([&server, &good, i] {
      const char* email = i % 2 ? "admin@tallyvane.test" : "reviewer@tallyvane.test";
      Session session = server.sign_in(email);
      auto list = server.get("/api/tallyvane/campaigns", session.access_token);
      auto rotated =
          server.post_json("/api/tallyvane/desktop/refresh",
                           nlohmann::json{{"refresh_token", session.refresh_token}}.dump());
      // The atomic counter counts only the threads where all three steps succeeded. The lambdas
      // capture by reference, which holds because every thread is joined before the test returns.
      if (list.status == 200 && list.body["count"].get<int>() > 0 && rotated.status == 200) ++good;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(good.load(), kClients);
}

TEST(Concurrency, WorkersAddedForABurstGoAgainOnceIdle) {
  // The test expects the worker count to reach at least 20 during the burst and to settle back at
  // 2 afterwards. idle_ms is how long the test assumes an extra worker may sit idle.
  ElasticTaskQueue queue(2, 64, /*idle_ms=*/50);
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  bool release = false;
  // Each of the 20 tasks blocks until release is set. All 20 can therefore only start if the queue
  // adds workers; with 2 workers the wait below times out after 10 s.
  for (int i = 0; i < 20; ++i) {
    queue.enqueue([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++started;
      changed.notify_all();
      // wait() gives up the mutex while blocked, so the other tasks can take it and raise started.
      changed.wait(lock, [&] { return release; });
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The lock is held while checking workers() and setting release, so no task can see release
    // before the count is checked.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 20; }));
    EXPECT_GE(queue.workers(), 20u);
    release = true;
  }
  // notify_all comes after the lock's scope ends, so woken tasks do not block straight away on the
  // mutex.
  changed.notify_all();
  // This polls for up to 200 × 20 ms = 4 s for the idle extra workers to leave, far longer than
  // the 50 ms idle_ms.
  for (int i = 0; i < 200 && queue.workers() > 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(queue.workers(), 2u) << "the burst's extra workers were released";
  // The queue still runs work afterwards.
  std::atomic<bool> ran{false};
  // This polls for up to 200 × 5 ms = 1 s for the remaining workers to take the new task.
  queue.enqueue([&] { ran = true; });
  for (int i = 0; i < 200 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ran);
}

TEST(Concurrency, ACodePresentedManyTimesAtOnceWorksOnlyOnce) {
  TestServer server;
  // approve yields one authorisation code bound to the fixed challenge. The body carries the
  // matching kRfcVerifier, so every attempt is valid on its own.
  const std::string code = server.approve("viewer@tallyvane.test");
  const std::string body = nlohmann::json{{"code", code}, {"code_verifier", kRfcVerifier}}.dump();
  constexpr int kAttempts = 12;
  std::atomic<int> granted{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> attempts;
  for (int i = 0; i < kAttempts; ++i) {
    attempts.emplace_back([&] {
      auto answer = server.post_json("/api/tallyvane/desktop/token", body);
      // Any status other than 200 or 400 is counted by neither counter, so the two equalities
      // below also catch a 500 or a timeout.
      if (answer.status == 200) ++granted;
      if (answer.status == 400) ++refused;
    });
  }
  for (auto& attempt : attempts) attempt.join();
  // Exactly one of the 12 simultaneous presentations is granted, so redeeming a code happens once
  // even under contention.
  EXPECT_EQ(granted.load(), 1);
  EXPECT_EQ(refused.load(), kAttempts - 1);
}

TEST(Concurrency, ARefreshTokenPresentedManyTimesAtOnceRotatesOnce) {
  TestServer server;
  Session session = server.sign_in("admin@tallyvane.test");
  const std::string body = nlohmann::json{{"refresh_token", session.refresh_token}}.dump();
  constexpr int kAttempts = 12;
  // answers is sized before the threads start, and each thread writes only its own slot, so no
  // lock is needed.
  std::vector<TestServer::Answer> answers(kAttempts);
  std::vector<std::thread> attempts;
  for (int i = 0; i < kAttempts; ++i) {
    attempts.emplace_back(
        [&, i] { answers[i] = server.post_json("/api/tallyvane/desktop/refresh", body); });
  }
  for (auto& attempt : attempts) attempt.join();
  // All 12 concurrent presentations of one refresh token succeed with the same new pair; none is
  // refused.
  for (const auto& answer : answers) {
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["access_token"], answers[0].body["access_token"]);
    EXPECT_EQ(answer.body["refresh_token"], answers[0].body["refresh_token"]);
  }
  // That shared pair is a new token, not the one that was presented.
  EXPECT_NE(answers[0].body["refresh_token"], session.refresh_token);
}

// A page on another name that resolves to 127.0.0.1 (DNS rebinding) sends its
// own name as Host: only the service's own loopback address is answered.
TEST(DnsRebinding, OnlyTheServicesOwnHostIsAnswered) {
  TestServer server;
  const std::string port = std::to_string(server.port());
  // At 65535 the other port wraps to 1, so it never equals the service's port and stays a valid
  // port number.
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
  // The check is applied ahead of every route: the API, the approval page and the token refresh.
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
        // Parsing with a null callback and exceptions off yields a discarded value for a non-JSON
        // body, so the ASSERT reports it instead of the test throwing.
        auto body = nlohmann::json::parse(res->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.host << " " << path;
        EXPECT_EQ(body.value("code", ""), "host_not_allowed") << c.host << " " << path;
      }
    }
  }
  // A rebinding page's form post never reaches the approval either.
  httplib::Params form = {
      {"challenge", kRfcChallenge}, {"decision", "approve"}, {"user_id", "usr-admin"}};
  // A form post that would approve a code on behalf of usr-admin gets 421 and no Location header,
  // so no redirect carrying a code is issued.
  auto post = server.client().Post(
      "/desktop/authorize",
      {{"Host", "evil.example:" + port}, {"Origin", "http://evil.example:" + port}}, form);
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 421);
  EXPECT_FALSE(post->has_header("Location"));
}

TEST(OneService, ASecondServiceOnTheSamePortOrDataIsRefused) {
  TestServer first;
  // The same data directory: refused before anything is opened.
  {
    ServiceOptions options;
    options.data_dir = first.data_dir();
    // Port 0 keeps a port clash out of this case; only the shared data directory is tested.
    options.port = 0;
    ManualClock clock(kTestEpochMs);
    try {
      LocalService second(options, clock);
      // Reaching this line means the constructor accepted data another service holds.
      ADD_FAILURE() << "a second service opened data that another one holds";
    } catch (const StartupError& e) {
      EXPECT_NE(std::string(e.what()).find("another tallyvane-local is already using the data"),
                std::string::npos)
          << e.what();
    }
  }
  // The same port with other data: the port is not shared.
  {
    const auto other = make_temp_dir("tallyvane-second-port");
    // The database is copied so the second service has data of its own, and only the port is
    // shared.
    std::filesystem::copy_file(first.data_dir() / kDatabaseFile, other / kDatabaseFile);
    ServiceOptions options;
    options.data_dir = other;
    options.port = first.port();
    ManualClock clock(kTestEpochMs);
    {
      // Construction succeeds here; only bind() throws, so the port clash is reported separately
      // from the data check.
      LocalService second(options, clock);
      EXPECT_THROW(second.bind(), StartupError);
    }
    // The inner scope has already destroyed the second service before its directory is removed.
    std::filesystem::remove_all(other);
  }
  // The first one still answers.
  EXPECT_EQ(first.get("/api/tallyvane/no-such-thing", "").status, 404);
}

TEST(Process, PrintsWhereItListensAndStopsCleanlyOnSigterm) {
  auto data = make_temp_dir("tallyvane-process-test");
  const ServerProcess server = start_server_process(TALLYVANE_LOCAL_BINARY, data);
  ASSERT_GT(server.pid, 0);
  // Port 0 means no listening address was read from the process. first_line shows what it printed
  // instead.
  ASSERT_NE(server.port, 0) << server.first_line;

  httplib::Client client("127.0.0.1", server.port);
  auto page = client.Get("/desktop/authorize?challenge=" + std::string(kRfcChallenge));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  // A second start on the same data never listens and exits non-zero.
  const ServerProcess second = start_server_process(TALLYVANE_LOCAL_BINARY, data);
  EXPECT_EQ(second.port, 0) << second.first_line;
  // stop_server_process returns the wait status. WIFEXITED with a non-zero code means the second
  // process ended by its own exit, with a failure.
  const int second_status = stop_server_process(second);
  EXPECT_TRUE(WIFEXITED(second_status));
  EXPECT_NE(WEXITSTATUS(second_status), 0);

  const int status = stop_server_process(server);
  // A normal exit with code 0 means the first process ended through its own exit path and was not
  // killed by a signal.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace tallyvane::testing
