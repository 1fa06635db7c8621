// Requests per second and latency percentiles of tallyvane-local for the
// campaign list and the profile at 1, 8 and 64 concurrent clients, and for
// searches of the largest station register (the national race) at 1 client,
// beside the profile as the cheapest answer of the same run.
//
// Starts the real server on a free loopback port with a throw-away data
// directory, signs in through the approval page, then runs each case for a
// bounded number of requests and a bounded time. Prints figures only.
// TV_LOCAL_BIN names another server binary (an earlier build, to compare).
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "tests/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestsPerCase = 4000;
constexpr auto kTimePerCase = std::chrono::seconds(15);
constexpr int kConcurrency[] = {1, 8, 64};

std::string sign_in(int port) {
  httplib::Client client("127.0.0.1", port);
  const std::string verifier = tallyvane::crypto::random_token();
  httplib::Params form = {{"challenge", tallyvane::crypto::s256_challenge(verifier)},
                          {"device", "Benchmark"},
                          {"decision", "approve"},
                          {"user_id", "usr-admin"}};
  // The approval form counts only when posted from the service's own page.
  const httplib::Headers from_page = {{"Origin", "http://127.0.0.1:" + std::to_string(port)}};
  auto approval = client.Post("/desktop/authorize", from_page, form);
  if (!approval || approval->status != 302) return {};
  std::string location = approval->get_header_value("Location");
  std::string code = location.substr(location.find("code=") + 5);
  auto grant = client.Post("/api/tallyvane/desktop/token",
                           nlohmann::json{{"code", code}, {"code_verifier", verifier}}.dump(),
                           "application/json");
  if (!grant || grant->status != 200) return {};
  return nlohmann::json::parse(grant->body)["access_token"];
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

void run_case(int port, const std::string& token, const std::string& path, int clients) {
  std::atomic<int> issued{0};
  std::atomic<int> failures{0};
  const auto deadline = Clock::now() + kTimePerCase;
  std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
  std::vector<std::thread> threads;
  const auto started = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
      while (issued.fetch_add(1) < kRequestsPerCase && Clock::now() < deadline) {
        const auto t0 = Clock::now();
        auto res = client.Get(path, headers);
        const auto t1 = Clock::now();
        if (!res || res->status != 200) ++failures;
        latencies[static_cast<size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<double> all;
  for (const auto& part : latencies) all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end());
  std::printf("%-60s %8d %9zu %10.0f %9.2f %9.2f %9.2f %8d\n", path.c_str(), clients, all.size(),
              static_cast<double>(all.size()) / seconds, percentile(all, 0.50),
              percentile(all, 0.95), percentile(all, 0.99), failures.load());
}

}  // namespace

int main() {
  auto data = std::filesystem::temp_directory_path() /
              ("tallyvane-local-bench-" + std::to_string(getpid()));
  const tallyvane::testing::ServerProcess server = tallyvane::testing::start_server_process(
      std::getenv("TV_LOCAL_BIN") ? std::getenv("TV_LOCAL_BIN") : TALLYVANE_LOCAL_BINARY, data);
  if (server.port == 0) {
    std::cerr << "the server did not start\n";
    return 1;
  }
  std::string token = sign_in(server.port);
  int rc = 0;
  if (token.empty()) {
    std::cerr << "sign-in failed\n";
    rc = 1;
  } else {
    std::printf("tallyvane-local on 127.0.0.1:%d; at most %d requests or %lld s per case\n",
                server.port, kRequestsPerCase, static_cast<long long>(kTimePerCase.count()));
    std::printf("%-60s %8s %9s %10s %9s %9s %9s %8s\n", "endpoint", "clients", "requests", "req/s",
                "p50 ms", "p95 ms", "p99 ms", "failed");
    for (const char* path : {"/api/tallyvane/campaigns", "/api/auth/self/profile"}) {
      for (int clients : kConcurrency) run_case(server.port, token, path, clients);
    }
    const std::string register_path = "/api/tallyvane/campaigns/cmp-president-2027/stations";
    for (const std::string query :
         {"?q=047%2F278%2F03", "?q=primary", "?q=no%20such%20station", "?q=a", "?q=ki", ""}) {
      run_case(server.port, token, register_path + query, 1);
    }
    // Read again with the register on every search.
    for (const char* list : {"/agents", "/assignments"}) {
      run_case(server.port, token,
               "/api/tallyvane/campaigns/cmp-president-2027" + std::string(list), 1);
    }
  }
  tallyvane::testing::stop_server_process(server);
  std::filesystem::remove_all(data);
  return rc;
}
