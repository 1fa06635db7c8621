// The dashboard snapshot of a campaign (optionally for one race) and its
// live stream of server-sent events.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "http/api.h"
#include "http/connection_socket.h"
#include "results/snapshot.h"
#include "routes/router.h"
#include "routes/routes.h"

namespace tallyvane::routes {

namespace {

constexpr int kKeepAliveMs = 15000;
constexpr const char* kKeepAlive = ": keep-alive\n\n";
// Sent before the first message: how long the browser waits before it
// reconnects a dropped stream.
constexpr const char* kRetry = "retry: 3000\n";

// Every member may read the snapshot: the shell's review badge and critical
// banner read it for every role.
constexpr std::string_view kSnapshotAccess = kAnyMember;

// The race of the query, which must be one of the campaign's races.
std::string race_of(ServiceContext& service, const std::string& campaign_id,
                    const httplib::Request& req) {
  const std::string race_id = req.get_param_value("race");
  if (race_id.empty()) return race_id;
  bool known = service.db.with([&](storage::Database::Connection& db) {
    auto race = db.prepare("SELECT 1 FROM races WHERE id = ? AND campaign_id = ?");
    race.bind_all({race_id, campaign_id});
    return race.step();
  });
  if (!known) throw ApiError(404, "No such race in this campaign.", "not_found");
  return race_id;
}

void read_snapshot(const CampaignCall& call, const httplib::Request& req, httplib::Response& res) {
  const std::string race = race_of(call.service, call.campaign_id, req);
  http::json snapshot = call.service.db.with([&](storage::Database::Connection& db) {
    return results::dashboard_snapshot(db, call.campaign_id, race);
  });
  http::send_json(res, snapshot);
}

// Waits for the next snapshot, a keep-alive time or the peer's close; writes
// what is due. False ends the response.
bool pump(results::Subscription& subscription, int peer, bool& first, httplib::DataSink& sink) {
  for (;;) {
    pollfd watched[2] = {{subscription.wake_fd(), POLLIN, 0}, {peer, POLLRDHUP, 0}};
    const int ready = ::poll(watched, peer >= 0 ? 2 : 1, kKeepAliveMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || subscription.closed()) return false;
    // The browser went away: release the stream now, not at the next write.
    if (peer >= 0 && (watched[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    if (ready == 0) return sink.write(kKeepAlive, std::strlen(kKeepAlive));
    auto message = subscription.take();
    if (!message) continue;
    if (first) {
      first = false;
      if (!sink.write(kRetry, std::strlen(kRetry))) return false;
    }
    return sink.write(message->data(), message->size());
  }
}

// EventSource cannot send headers, so the access token rides in the query.
// It is checked exactly like a bearer token, and neither logged nor echoed.
void open_stream(ServiceContext& service, const httplib::Request& req, httplib::Response& res) {
  const std::string token = req.get_param_value("access_token");
  const auth::Caller caller =
      auth::require_caller(service.sessions, token.empty() ? std::string() : "Bearer " + token);
  const std::string campaign_id = http::path_param(req, 1);
  auth::require_member(service.db, caller, campaign_id, kSnapshotAccess);
  const std::string race = race_of(service, campaign_id, req);

  auto subscription = service.changes.subscribe(campaign_id, race);
  const int peer = http::connection_socket(req);
  res.set_header("Cache-Control", "no-cache");
  res.set_chunked_content_provider(
      "text/event-stream",
      [subscription, peer, first = true](size_t, httplib::DataSink& sink) mutable {
        return pump(*subscription, peer, first, sink);
      },
      [&service, subscription](bool) { service.changes.unsubscribe(subscription); });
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

void add_dashboard_routes(Router& router) {
  router.campaign(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/dashboard)", kSnapshotAccess,
                  read_snapshot);
  ServiceContext& service = router.service();
  router.open(Method::Get, R"(/api/tallyvane/campaigns/([^/]+)/dashboard/stream)",
              [&service](const httplib::Request& req, httplib::Response& res) {
                open_stream(service, req, res);
              });
}

}  // namespace tallyvane::routes
