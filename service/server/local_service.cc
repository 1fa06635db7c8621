#include "server/local_service.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "http/api.h"
#include "http/console_files.h"
#include "http/cors.h"
#include "http/own_address.h"
#include "http/request_limits.h"
#include "routes/routes.h"
#include "seed/seed.h"
#include "server/task_queue.h"
#include "storage/schema.h"

namespace tallyvane {

namespace {

// Every open connection holds a worker while it waits, dashboard streams for
// as long as they are open; the pool grows with them.
constexpr size_t kInitialWorkers = 16;
constexpr size_t kMaxWorkers = 2048;

std::unique_ptr<storage::Database> open_data(const ServiceOptions& options, const Clock& clock) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = options.data_dir / kDatabaseFile;
  if (options.reset) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::remove(file.string() + suffix, ec);
    }
  }
  auto db = std::make_unique<storage::Database>(file);
  db->with([&](storage::Database::Connection& conn) {
    int version = storage::schema_version(conn);
    if (version == 0) {
      conn.transaction([&] {
        storage::create_schema(conn);
        seed::seed_election(conn, clock.now_ms());
      });
    } else if (version != storage::kSchemaVersion) {
      throw StartupError("the data in " + file.string() +
                         " was written by another version of tallyvane-local; "
                         "start once with --reset to seed it afresh");
    }
  });
  return db;
}

// Listening sockets: SO_REUSEADDR only, so that a restart can bind while old
// connections linger, but never SO_REUSEPORT (httplib's default), which
// would let a second service share the port and split the traffic.
void exclusive_socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

DataDirLock::DataDirLock(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    throw StartupError("cannot create the data directory " + data_dir.string() + ": " +
                       ec.message());
  }
  const std::string path = (data_dir / kDataLockFile).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    throw StartupError("cannot open " + path + ": " + std::strerror(errno));
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw StartupError("another tallyvane-local is already using the data in " +
                         data_dir.string() + "; stop it first or pass another --data");
    }
    throw StartupError("cannot lock " + path + ": " + std::strerror(error));
  }
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool HttpServer::widen_backlog() {
  // Listening again on a bound socket only changes its backlog.
  return ::listen(svr_sock_, SOMAXCONN) == 0;
}

LocalService::LocalService(const ServiceOptions& options, const Clock& clock) : options_(options) {
  lock_ = std::make_unique<DataDirLock>(options.data_dir);
  try {
    db_ = open_data(options, clock);
  } catch (const StartupError&) {
    throw;
  } catch (const std::exception& e) {
    throw StartupError(std::string("cannot use the data in ") + options.data_dir.string() + ": " +
                       e.what());
  }
  sessions_ = std::make_unique<auth::Sessions>(*db_, clock, options.access_ttl_seconds);
  changes_ = std::make_unique<results::ChangeHub>(
      [db = db_.get()](const std::string& campaign_id, const std::string& race_id) {
        return routes::snapshot_message(*db, campaign_id, race_id);
      });
  faults_ = std::make_unique<http::FaultSwitch>(options.faults, options.fault_delay_ms);
  try {
    photos_ = std::make_unique<storage::PhotoStore>(
        *db_, options.data_dir / "photos", [this] { return base_url(); },
        [faults = faults_.get()](std::string_view step) {
          return faults->next(std::string(step)) == http::FaultMode::disk_full;
        });
    photos_->recover(clock.now_ms());
  } catch (const std::exception& e) {
    throw StartupError(std::string("cannot keep photos in ") + options.data_dir.string() + ": " +
                       e.what());
  }
  std::string form_photo_key;
  try {
    form_photos_ = std::make_unique<storage::RenderCache>(
        options.data_dir / kFormPhotoCacheDir, kFormPhotoCacheBytes, kFormPhotoCacheFiles);
    form_photo_key = storage::load_or_create_secret(options.data_dir / kFormPhotoKeyFile);
  } catch (const std::exception& e) {
    throw StartupError(std::string("cannot keep form photos in ") + options.data_dir.string() +
                       ": " + e.what());
  }
  ctx_ = std::make_unique<routes::ServiceContext>(
      routes::ServiceContext{.db = *db_,
                             .sessions = *sessions_,
                             .changes = *changes_,
                             .port = [this] { return port_.load(); },
                             .clock = &clock,
                             .photos = photos_.get(),
                             .faults = faults_.get(),
                             .form_photos = form_photos_.get(),
                             .form_photo_key = std::move(form_photo_key)});
  add_routes(options);
}

LocalService::~LocalService() { stop(); }

void LocalService::add_routes(const ServiceOptions& options) {
  server_.new_task_queue = [] { return new ElasticTaskQueue(kInitialWorkers, kMaxWorkers); };
  // Photo uploads (the presigned PUT and resumable chunks) may carry up to
  // 10 MiB; JSON bodies keep the 1 MiB limit (http::parse_object_body).
  server_.set_payload_max_length(routes::kMaxBodyBytes);
  server_.set_tcp_nodelay(true);
  server_.set_socket_options(exclusive_socket_options);
  server_.set_keep_alive_max_count(1000);

  // Fills in a JSON error body for failures that no route answered itself
  // (unknown paths, oversized bodies, unsupported methods).
  server_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        switch (res.status) {
          case 404:
            http::send_error(res, 404, "Not found.", "not_found");
            break;
          case 413:
            http::send_error(res, 413, "The request body is too large.", "payload_too_large");
            break;
          default:
            http::send_error(res, res.status, "The request could not be handled.");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        http::send_error(res, 500, "The local service could not complete this request.",
                         "internal_error");
      });

  http::install_host_guard(
      server_, [this] { return port_.load(); }, http::refuse_or_trim);
  http::install_cors(
      server_, [this] { return port_.load(); }, options.dev_server_origins);
  if (options.console_dir) {
    std::string error = http::mount_console(server_, *options.console_dir);
    if (!error.empty()) throw StartupError(error);
  }

  routes::Router router(server_, *ctx_);
  routes::add_all(router);
  router.refuse_unrouted_bodies();
}

std::string LocalService::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_.load());
}

int LocalService::bind() {
  const std::string host = "127.0.0.1";
  int bound = options_.port == 0 ? server_.bind_to_any_port(host)
                                 : (server_.bind_to_port(host, options_.port) ? options_.port : -1);
  if (bound <= 0) {
    throw StartupError("cannot listen on " + host + ":" + std::to_string(options_.port) +
                       " (is another tallyvane-local running?)");
  }
  if (!server_.widen_backlog()) throw StartupError("cannot listen on " + host);
  port_ = bound;
  return bound;
}

void LocalService::serve() { server_.listen_after_bind(); }

void LocalService::stop() {
  // Open streams end first, so that their workers are free to be joined.
  // Each is given a moment to write its shutdown event and close its body:
  // once the server is stopping, a stream between two writes is cut off
  // without either, which a console cannot tell from a crash.
  changes_->close_all();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (ctx_->stream_counts->open() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (server_.is_running()) server_.stop();
}

}  // namespace tallyvane
