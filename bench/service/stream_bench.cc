// How long a change takes to reach every open dashboard stream. Runs the
// service in this process, opens N streams of one campaign, then commits
// submissions through the results engine one at a time and times, per
// stream, the arrival of the snapshot that follows. The reference in the
// same run is one plain snapshot request on an idle connection.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "results/intake.h"
#include "seed/catalogue.h"
#include "server/local_service.h"
#include "tests/sse_client.h"

using namespace tallyvane;
using Steady = std::chrono::steady_clock;

namespace {

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  const int streams_wanted = argc > 1 ? std::atoi(argv[1]) : 300;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  SystemClock clock;
  ServiceOptions options;
  options.data_dir = std::filesystem::temp_directory_path() / "tallyvane-stream-bench";
  options.reset = true;
  options.port = 0;
  LocalService service(options, clock);
  service.bind();
  std::thread server([&] { service.serve(); });
  while (!service.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto& ctx = service.context();
  // One session holds every stream here; the service's own caps per session
  // and account would refuse most of them.
  const size_t wanted = static_cast<size_t>(streams_wanted);
  ctx.stream_limits = {.per_session = wanted, .per_account = wanted,
                       .total = std::max<size_t>(wanted, ctx.stream_limits.total)};

  // A session for the administrator, made the way the approval page does.
  const std::string admin = ctx.db.with([](storage::Database::Connection& db) {
    auto row = db.prepare("SELECT id FROM users WHERE email = 'admin@tallyvane.test'");
    row.bind_all({});
    row.step();
    return row.text_at(0);
  });
  const std::string code = ctx.sessions.issue_code(admin, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "bench");
  const auto grant = ctx.sessions.exchange_code(code, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  const std::string campaign(seed::kPresident);
  const std::string path = "/api/tallyvane/campaigns/" + campaign +
                           "/dashboard/stream?access_token=" + grant.access_token;

  std::vector<std::unique_ptr<testing::SseClient>> streams;
  for (int i = 0; i < streams_wanted; ++i) {
    streams.push_back(std::make_unique<testing::SseClient>(service.port(), path));
  }
  int opened = 0;
  for (auto& stream : streams) opened += stream->next_event(60000).has_value();

  // Reference: one snapshot request on a fresh connection, same campaign.
  std::vector<double> reference;
  size_t snapshot_bytes = 0;
  for (int i = 0; i < rounds; ++i) {
    httplib::Client client("127.0.0.1", service.port());
    const auto start = Steady::now();
    auto res = client.Get("/api/tallyvane/campaigns/" + campaign + "/dashboard",
                          {{"Authorization", "Bearer " + grant.access_token}});
    if (res && res->status == 200) {
      reference.push_back(ms_since(start));
      snapshot_bytes = res->body.size();
    }
  }

  // The first candidate of the campaign's first race: only the ballot counts.
  const std::string candidate = ctx.db.with([&](storage::Database::Connection& db) {
    auto row = db.prepare(
        "SELECT name FROM candidates WHERE race_id = (SELECT id FROM races WHERE campaign_id = ? "
        "ORDER BY sort_order, id LIMIT 1) ORDER BY sort_order LIMIT 1");
    row.bind_all({campaign});
    return row.step() ? row.text_at(0) : std::string();
  });
  // Stations of the campaign without a result yet, one per round.
  std::vector<std::pair<int64_t, std::string>> free_stations =
      ctx.db.with([&](storage::Database::Connection& db) {
        auto rows = db.prepare(
            "SELECT a.station_id, a.agent_id FROM assignments a WHERE a.campaign_id = ? AND "
            "NOT EXISTS (SELECT 1 FROM submissions s WHERE s.campaign_id = a.campaign_id AND "
            "s.station_id = a.station_id) ORDER BY a.station_id LIMIT ?");
        rows.bind_all({campaign, int64_t{rounds}});
        std::vector<std::pair<int64_t, std::string>> out;
        while (rows.step()) out.emplace_back(rows.int_at(0), rows.text_at(1));
        return out;
      });

  std::vector<double> each, last_of_round;
  int missed = 0;
  for (const auto& [station, agent] : free_stations) {
    results::SubmissionInput input;
    input.campaign_id = campaign;
    input.station_id = station;
    input.agent_id = agent;
    input.client_id = "bench-" + std::to_string(station);
    input.photo_url = "forms/bench.jpg";
    input.form_data = {{candidate, 180}, {"rejected", 2}};
    const auto start = Steady::now();
    ctx.db.with([&](storage::Database::Connection& db) {
      db.transaction([&] { results::accept_submission(db, ctx.changes, input, clock.now_ms()); });
    });
    // Every stream is watched at once, so a stream's time is when its whole
    // event had arrived, not when a serial reader got round to it.
    std::vector<size_t> waiting(streams.size());
    for (size_t i = 0; i < waiting.size(); ++i) waiting[i] = i;
    double slowest = 0;
    while (!waiting.empty() && ms_since(start) < 10000) {
      std::vector<pollfd> watched;
      for (size_t i : waiting) watched.push_back({streams[i]->fd(), POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
      std::vector<size_t> still;
      for (size_t k = 0; k < waiting.size(); ++k) {
        if (watched[k].revents == 0 || !streams[waiting[k]]->next_event_text(0)) {
          still.push_back(waiting[k]);
          continue;
        }
        const double t = ms_since(start);
        each.push_back(t);
        slowest = std::max(slowest, t);
      }
      waiting.swap(still);
    }
    missed += static_cast<int>(waiting.size());
    last_of_round.push_back(slowest);
  }

  std::printf("streams open: %d of %d; rounds: %zu; events missed: %d\n", opened, streams_wanted,
              free_stations.size(), missed);
  if (!reference.empty()) {
    std::printf("reference  snapshot GET, fresh connection   p50 %7.2f ms  p95 %7.2f ms  (%zu bytes)\n",
                percentile(reference, 0.5), percentile(reference, 0.95), snapshot_bytes);
  }
  if (!each.empty()) {
    std::printf("change ->  event arrived, each stream       p50 %7.2f ms  p95 %7.2f ms\n",
                percentile(each, 0.5), percentile(each, 0.95));
    std::printf("change ->  event arrived at LAST stream     p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms\n",
                percentile(last_of_round, 0.5), percentile(last_of_round, 0.95),
                *std::max_element(last_of_round.begin(), last_of_round.end()));
  }
  streams.clear();
  service.stop();
  server.join();
  std::filesystem::remove_all(options.data_dir);
  return missed == 0 && opened == streams_wanted ? 0 : 1;
}
