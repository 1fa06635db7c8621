// The whole local service: its data file, its routes and its listening socket.
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "auth/sessions.h"
#include "core/clock.h"
#include "routes/context.h"
#include "server/options.h"
#include "storage/database.h"

namespace tallyvane {

// The database file inside the data directory.
inline constexpr const char* kDatabaseFile = "tallyvane-local.sqlite3";
// Rendered form photos inside the data directory, and the key that signs
// their addresses.
inline constexpr const char* kFormPhotoCacheDir = "form-photo-cache";
inline constexpr const char* kFormPhotoKeyFile = "form-photo.key";
// The bound of the form photo cache: about 2 GB (some 800 photos).
inline constexpr uint64_t kFormPhotoCacheBytes = 2ULL * 1024 * 1024 * 1024;
inline constexpr size_t kFormPhotoCacheFiles = 5000;

class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// httplib's server with the listen backlog raised from its built-in five, so
// that a burst of new connections is not stalled by SYN retries.
class HttpServer : public httplib::Server {
 public:
  bool widen_backlog();
};

// An exclusive lock on the data directory (a lock file inside it), held for
// the life of the service: a second service on the same data would split
// sign-ins and miss the other's changes. Released when the process ends,
// however it ends.
class DataDirLock {
 public:
  // Throws StartupError when another process (or service) holds it.
  explicit DataDirLock(const std::filesystem::path& data_dir);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

 private:
  int fd_ = -1;
};

// The lock file inside the data directory.
inline constexpr const char* kDataLockFile = "tallyvane-local.lock";

class LocalService {
 public:
  // Opens (creating and seeding when new or when `reset` is set) the data
  // file and prepares the routes. Throws StartupError with a readable text.
  LocalService(const ServiceOptions& options, const Clock& clock);
  ~LocalService();

  // Binds 127.0.0.1 on the configured port (any free one for 0) and returns
  // the bound port. Throws StartupError when the port is taken.
  int bind();
  // Serves until stop() is called. Call after bind().
  void serve();
  // Safe from any thread.
  void stop();

  int port() const { return port_.load(); }
  bool running() const { return server_.is_running(); }
  // For tests that write through the service's own engine.
  routes::ServiceContext& context() { return *ctx_; }
  // "http://127.0.0.1:<port>": where addresses handed out by the service point.
  std::string base_url() const;

 private:
  void add_routes(const ServiceOptions& options);

  ServiceOptions options_;
  std::unique_ptr<DataDirLock> lock_;
  std::unique_ptr<storage::Database> db_;
  std::unique_ptr<auth::Sessions> sessions_;
  std::unique_ptr<results::ChangeHub> changes_;
  std::unique_ptr<storage::PhotoStore> photos_;
  std::unique_ptr<storage::RenderCache> form_photos_;
  std::unique_ptr<http::FaultSwitch> faults_;
  std::unique_ptr<routes::ServiceContext> ctx_;
  HttpServer server_;
  std::atomic<int> port_{0};
};

}  // namespace tallyvane
