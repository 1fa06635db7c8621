// The dashboard snapshot of a campaign (optionally for one race) and its
// live stream of server-sent events.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "auth/access.h"
#include "http/api.h"
#include "http/connection_socket.h"
#include "results/snapshot.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

constexpr int kKeepAliveMs = 15000;
constexpr const char* kKeepAlive = ": keep-alive\n\n";
// Sent before the first message: how long the browser waits before it
// reconnects a dropped stream.
constexpr const char* kRetry = "retry: 3000\n";

std::string race_param(const httplib::Request& req) { return req.get_param_value("race"); }

// The campaign must exist and the caller may read it; the race must be one
// of its races when given.
void check_race(ServiceContext& ctx, const std::string& campaign_id, const std::string& race_id) {
  if (race_id.empty()) return;
  bool known = ctx.db.with([&](storage::Database::Connection& db) {
    auto race = db.prepare("SELECT 1 FROM races WHERE id = ? AND campaign_id = ?");
    race.bind_all({race_id, campaign_id});
    return race.step();
  });
  if (!known) throw http::ApiError(404, "No such race in this campaign.", "not_found");
}

}  // namespace

std::string snapshot_message(storage::Database& db, const std::string& campaign_id,
                             const std::string& race_id) {
  http::json payload = db.with([&](storage::Database::Connection& conn) {
    return results::dashboard_snapshot(conn, campaign_id, race_id);
  });
  return "data: " + http::json{{"type", "snapshot"}, {"payload", std::move(payload)}}.dump() +
         "\n\n";
}

void add_dashboard_routes(httplib::Server& server, ServiceContext& ctx) {
  server.Get(R"(/api/tallyvane/campaigns/([^/]+)/dashboard)",
             http::json_route([&ctx](const httplib::Request& req, httplib::Response& res) {
               auth::Caller caller = auth::require_caller(ctx.sessions, req);
               const std::string id = http::path_param(req, 1);
               auth::require_member(ctx.db, caller, id, "campaign.read");
               const std::string race = race_param(req);
               check_race(ctx, id, race);
               http::json snapshot = ctx.db.with([&](storage::Database::Connection& db) {
                 return results::dashboard_snapshot(db, id, race);
               });
               http::send_json(res, snapshot);
             }));

  // EventSource cannot send headers, so the access token rides in the query.
  // It is checked exactly like a bearer token and never logged or echoed.
  server.Get(
      R"(/api/tallyvane/campaigns/([^/]+)/dashboard/stream)",
      http::json_route([&ctx](const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_param_value("access_token");
        if (token.empty()) throw http::ApiError(401, "Sign in to use this endpoint.", "missing_token");
        auth::Caller caller = ctx.sessions.authenticate(token);
        const std::string id = http::path_param(req, 1);
        auth::require_member(ctx.db, caller, id, "campaign.read");
        const std::string race = race_param(req);
        check_race(ctx, id, race);

        auto subscription = ctx.changes.subscribe(id, race);
        const int peer = http::connection_socket(req);
        res.set_header("Cache-Control", "no-cache");
        res.set_chunked_content_provider(
            "text/event-stream",
            [subscription, peer, first = true](size_t, httplib::DataSink& sink) mutable {
              for (;;) {
                pollfd watched[2] = {{subscription->wake_fd(), POLLIN, 0},
                                     {peer, POLLRDHUP, 0}};
                const int ready = ::poll(watched, peer >= 0 ? 2 : 1, kKeepAliveMs);
                if (ready < 0 && errno == EINTR) continue;
                if (ready < 0 || subscription->closed()) return false;
                // The browser went away: release the stream now.
                if (peer >= 0 && (watched[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                  return false;
                }
                if (ready == 0) return sink.write(kKeepAlive, std::strlen(kKeepAlive));
                auto message = subscription->take();
                if (!message) continue;
                if (first) {
                  first = false;
                  if (!sink.write(kRetry, std::strlen(kRetry))) return false;
                }
                return sink.write(message->data(), message->size());
              }
            },
            [&ctx, subscription](bool) { ctx.changes.unsubscribe(subscription); });
      }));
}

}  // namespace tallyvane::routes
