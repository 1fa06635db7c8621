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

// Sent before a stream ends because the service stops, so that a console
// can tell a stop from a crash.
constexpr const char* kShutdown = "event: shutdown\ndata: {\"type\":\"shutdown\"}\n\n";

// One open stream: its subscription, its caller and the credential it was
// opened with, checked again before anything is written.
struct Stream {
  std::shared_ptr<results::Subscription> subscription;
  int peer = -1;
  bool first = true;
  std::string authorization, campaign_id;
};

// Whether the stream's caller may still read the campaign: the access token
// still valid (not expired, its session not revoked) and the membership
// still held.
bool still_allowed(ServiceContext& service, const Stream& stream) {
  try {
    const auth::Caller caller = auth::require_caller(service.sessions, stream.authorization);
    auth::require_member(service.db, caller, stream.campaign_id, kSnapshotAccess);
    return true;
  } catch (const ApiError&) {
    return false;
  }
}

// Waits for the next snapshot, a keep-alive time or the peer's close; writes
// what is due. False drops the connection; a stream that ends on purpose
// (access gone, the service stopping) closes its body properly first.
bool pump(ServiceContext& service, Stream& stream, httplib::DataSink& sink) {
  results::Subscription& subscription = *stream.subscription;
  for (;;) {
    pollfd watched[2] = {{subscription.wake_fd(), POLLIN, 0}, {stream.peer, POLLRDHUP, 0}};
    const int ready = ::poll(watched, stream.peer >= 0 ? 2 : 1, kKeepAliveMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (subscription.closed()) {
      sink.write(kShutdown, std::strlen(kShutdown));
      sink.done();
      return true;
    }
    // The browser went away: release the stream now, not at the next write.
    if (stream.peer >= 0 && (watched[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    auto message = ready == 0 ? nullptr : subscription.take();
    if (ready != 0 && !message) continue;
    if (!still_allowed(service, stream)) {
      sink.done();
      return true;
    }
    if (!message) return sink.write(kKeepAlive, std::strlen(kKeepAlive));
    if (stream.first) {
      stream.first = false;
      if (!sink.write(kRetry, std::strlen(kRetry))) return false;
    }
    return sink.write(message->data(), message->size());
  }
}

// EventSource cannot send headers, so the access token rides in the query.
// It is checked exactly like a bearer token, and neither logged nor echoed.
void open_stream(ServiceContext& service, const httplib::Request& req, httplib::Response& res) {
  const std::string token = req.get_param_value("access_token");
  const std::string authorization = token.empty() ? std::string() : "Bearer " + token;
  const auth::Caller caller = auth::require_caller(service.sessions, authorization);
  const std::string campaign_id = http::path_param(req, 1);
  auth::require_member(service.db, caller, campaign_id, kSnapshotAccess);
  const std::string race = race_of(service, campaign_id, req);

  std::shared_ptr<StreamCounts> counts = service.stream_counts;
  if (!counts->take(caller.session_id, caller.user_id, service.stream_limits)) {
    throw ApiError(429, "Too many dashboard streams are open; close one and try again.",
                   "too_many_streams");
  }
  auto stream = std::make_shared<Stream>();
  stream->subscription = service.changes.subscribe(campaign_id, race);
  stream->peer = http::connection_socket(req);
  stream->authorization = authorization;
  stream->campaign_id = campaign_id;
  res.set_header("Cache-Control", "no-cache");
  res.set_chunked_content_provider(
      "text/event-stream",
      [&service, stream](size_t, httplib::DataSink& sink) { return pump(service, *stream, sink); },
      [&service, stream, counts, session = caller.session_id, user = caller.user_id](bool) {
        service.changes.unsubscribe(stream->subscription);
        counts->give_back(session, user);
      });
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
