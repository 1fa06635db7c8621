// How many dashboard streams are open per session, per account and in all.
// Every open stream holds a worker of the service for as long as it lives,
// so streams are capped well below the worker ceiling, leaving room for
// ordinary requests, and one account cannot take them all.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace tallyvane::routes {

struct StreamLimits {
  size_t per_session = 32;
  size_t per_account = 64;
  // The service's worker ceiling is 2048 (server/local_service.cc).
  size_t total = 1536;
};

class StreamCounts {
 public:
  // Takes a place for one more stream; false when a limit is reached.
  bool take(const std::string& session_id, const std::string& user_id, const StreamLimits& limits);
  void give_back(const std::string& session_id, const std::string& user_id);
  // Streams whose connection has not ended yet.
  size_t open();

 private:
  std::mutex mutex_;
  std::map<std::string, size_t> by_session_, by_account_;
  size_t total_ = 0;
};

}  // namespace tallyvane::routes
