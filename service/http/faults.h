// The fault switch, for tests only: chosen endpoints fail on purpose, so
// that a client's retries can be exercised against the real service.
//
//   --fault ENDPOINT=MODE[,MODE...][@EVERY]
//
// Every EVERY-th request of ENDPOINT (default: every request) fails, taking
// the listed modes in turn:
//   5xx      answered 503 before anything is applied
//   timeout  held for --fault-delay-ms, then the connection is dropped; nothing applied
//   drop     applied, then the connection is dropped before the answer is complete
//   full     (photo-put, photo-chunk, photo-complete only) the photo file's
//            write fails half-way as on a full disk
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallyvane::http {

enum class FaultMode { none, server_error, timeout, drop, disk_full };

// Endpoint names the switch knows.
inline const std::vector<std::string>& fault_endpoints() {
  static const std::vector<std::string> names = {
      "presign", "storage-put", "confirm", "resumable-init", "resumable-status", "resumable-chunk",
      "resumable-complete", "submit", "sync", "incident",
      // Writes of photo files (the presigned PUT, a chunk, a completion).
      "photo-put", "photo-chunk", "photo-complete"};
  return names;
}

struct FaultRule {
  std::vector<FaultMode> modes;
  int64_t every = 1;
};

// Parses one --fault value; an error text for the user on failure.
std::optional<std::string> parse_fault(const std::string& spec, std::string& endpoint,
                                       FaultRule& rule);

class FaultSwitch {
 public:
  FaultSwitch() = default;
  FaultSwitch(std::map<std::string, FaultRule> rules, int64_t delay_ms);

  // The mode of the next request of `endpoint` (none when no rule applies).
  FaultMode next(const std::string& endpoint);

  // Runs `apply` (which writes `res`) under the endpoint's rule.
  void run(const std::string& endpoint, httplib::Response& res, const std::function<void()>& apply);

 private:
  struct Counter {
    FaultRule rule;
    std::atomic<int64_t> seen{0};
  };
  std::map<std::string, std::unique_ptr<Counter>> counters_;
  int64_t delay_ms_ = 0;
};

}  // namespace tallyvane::http
