/*
 * Parses --fault values into a rule per endpoint and decides, request by request, whether an
 * endpoint fails. A FaultSwitch is built once from the parsed rules. next() counts the requests of
 * each endpoint and picks a mode, and run() wraps a handler so that the chosen mode replaces its
 * answer or follows it. Photo writes call next() directly and act on disk_full themselves.
 */
#include "http/faults.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "http/api.h"

namespace tallyvane::http {

namespace {

std::optional<FaultMode> mode_named(const std::string& name) {
  if (name == "5xx") return FaultMode::server_error;
  if (name == "timeout") return FaultMode::timeout;
  if (name == "drop") return FaultMode::drop;
  if (name == "full") return FaultMode::disk_full;
  return std::nullopt;
}

// Replaces the answer by one whose body never arrives: the client sees the
// connection close in the middle of the response.
void drop_connection(httplib::Response& res) {
  res.body.clear();
  // The provider returns false on its first call, so the headers announce 1024 bytes and the
  // response ends without any of them.
  res.set_content_provider(
      1024, "application/json",
      [](size_t, size_t, httplib::DataSink&) { return false; });
}

}  // namespace

std::optional<std::string> parse_fault(const std::string& spec, std::string& endpoint,
                                       FaultRule& rule) {
  const std::string usage =
      "--fault needs ENDPOINT=MODE[,MODE...][@EVERY] with MODE 5xx, timeout, drop or full";
  const auto equals = spec.find('=');
  if (equals == std::string::npos) return usage;
  endpoint = spec.substr(0, equals);
  const auto& known = fault_endpoints();
  if (std::find(known.begin(), known.end(), endpoint) == known.end()) {
    return "--fault: unknown endpoint \"" + endpoint + "\"";
  }
  std::string modes = spec.substr(equals + 1);
  rule = FaultRule{};
  const auto at = modes.find('@');
  if (at != std::string::npos) {
    const std::string every = modes.substr(at + 1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(every.data(), every.data() + every.size(), value);
    // The count must be made only of digits and be at least 1, so "@0", "@" and "@3x" all give the
    // usage text.
    if (ec != std::errc() || end != every.data() + every.size() || value < 1) return usage;
    rule.every = value;
    modes.resize(at);
  }
  size_t start = 0;
  // The <= test lets an empty list such as "confirm=" still yield one empty name, which mode_named
  // then rejects.
  while (start <= modes.size()) {
    const auto comma = modes.find(',', start);
    const std::string name = modes.substr(start, comma == std::string::npos ? std::string::npos
                                                                             : comma - start);
    auto mode = mode_named(name);
    if (!mode) return usage;
    // Photo writes only fail as a full disk would; requests never do.
    const bool photo_write = endpoint.rfind("photo-", 0) == 0;
    // photo-put=full passes, while photo-put=5xx and submit=full are refused.
    if ((*mode == FaultMode::disk_full) != photo_write) {
      return "--fault: " + endpoint + (photo_write ? " takes only the mode full"
                                                   : " does not take the mode full");
    }
    rule.modes.push_back(*mode);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return std::nullopt;
}

// Each counter is held by a unique_ptr because its atomic can be neither copied nor moved. The map
// is filled only here, so next() can run on many threads with just the atomic increment.
FaultSwitch::FaultSwitch(std::map<std::string, FaultRule> rules, int64_t delay_ms)
    : delay_ms_(delay_ms) {
  for (auto& [endpoint, rule] : rules) {
    auto counter = std::make_unique<Counter>();
    counter->rule = std::move(rule);
    counters_.emplace(endpoint, std::move(counter));
  }
}

FaultMode FaultSwitch::next(const std::string& endpoint) {
  auto found = counters_.find(endpoint);
  // Endpoints without a rule never fail, and neither does any endpoint of a default-constructed
  // switch.
  if (found == counters_.end()) return FaultMode::none;
  Counter& counter = *found->second;
  const int64_t n = ++counter.seen;
  // With every=3 and modes {5xx, drop}, requests 3, 6 and 9 fail with turns 0, 1 and 2, giving
  // 5xx, drop and 5xx in that order. All the other requests pass.
  if (n % counter.rule.every != 0) return FaultMode::none;
  const auto turn = static_cast<size_t>(n / counter.rule.every - 1);
  return counter.rule.modes[turn % counter.rule.modes.size()];
}

void FaultSwitch::run(const std::string& endpoint, httplib::Response& res,
                      const std::function<void()>& apply) {
  switch (next(endpoint)) {
    case FaultMode::server_error:
      send_error(res, 503, "Injected failure from the fault switch.", "injected_fault");
      return;
    case FaultMode::timeout:
      // The sleep blocks the handler's thread, so the client waits for the delay and then sees the
      // connection cut.
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
      drop_connection(res);
      return;
    case FaultMode::drop:
      // The handler runs first, so its effect is stored; then the answer it wrote is thrown away,
      // and the client cannot tell that the request succeeded.
      apply();
      drop_connection(res);
      return;
    case FaultMode::disk_full:  // photo writes ask next() themselves
    case FaultMode::none:
      apply();
      return;
  }
}

}  // namespace tallyvane::http
