// A bare server-sent-events reader over a plain socket, so that tests can
// hold hundreds of streams open and close one abruptly.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tallyvane::testing {

class SseClient {
 public:
  // Connects to 127.0.0.1:port and sends GET `path`.
  SseClient(int port, const std::string& path);
  ~SseClient();
  SseClient(const SseClient&) = delete;
  SseClient& operator=(const SseClient&) = delete;

  // The HTTP status, once the head has arrived (0 on failure or timeout).
  int status(int timeout_ms = 10000);
  std::string head() const { return head_; }
  // The payload of the next "data:" event, or nullopt after `timeout_ms`.
  std::optional<nlohmann::json> next_event(int timeout_ms = 10000);
  // The same payload unparsed; with a timeout of 0 it only reads what has
  // already arrived.
  std::optional<std::string> next_event_text(int timeout_ms = 10000);
  // The socket, for callers that wait on many streams at once.
  int fd() const { return fd_; }
  // Comments (": ...") seen so far.
  int comments() const { return comments_; }
  void close();

 private:
  bool fill(int timeout_ms);
  std::optional<std::string> take_buffered_event();
  int fd_ = -1;
  std::string buffer_, head_;
  int status_ = 0, comments_ = 0;
};

}  // namespace tallyvane::testing
