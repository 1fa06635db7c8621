/*
 * Opens a raw loopback TCP connection, sends one GET asking for an event stream, and parses the
 * reply by hand. status() reads and keeps the response head once; next_event_text() waits for that
 * head, then pulls events from the buffered body, and fill() is where bytes are read. A failed
 * connect or send leaves fd_ at -1, so later reads report nothing.
 */
#include "tests/sse_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace tallyvane::testing {

SseClient::SseClient(int port, const std::string& path) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close();
    return;
  }
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAccept: text/event-stream\r\n"
                              "Origin: app://localhost\r\n\r\n";
  if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) close();
}

SseClient::~SseClient() { close(); }

void SseClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool SseClient::fill(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd watched{fd_, POLLIN, 0};
  // A timeout, a poll error, end of stream or a recv error all return false and leave the buffer
  // unchanged.
  if (::poll(&watched, 1, timeout_ms) <= 0) return false;
  char chunk[65536];
  const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(got));
  return true;
}

int SseClient::status(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ == 0) {
    const size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      head_ = buffer_.substr(0, end);
      buffer_.erase(0, end + 4);
      // Characters 9 to 11 of a head such as "HTTP/1.1 200 OK" are the status code.
      status_ = std::stoi(head_.substr(9, 3));
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) return 0;
  }
  return status_;
}

std::optional<std::string> SseClient::take_buffered_event() {
  // Chunk framing lines never start with "data: " or ": ", so events can be
  // picked out of the raw body.
  for (;;) {
    // A line starting with ": " is a comment: when it comes before the next data line it is
    // counted and cut away with everything before it.
    const size_t comment = buffer_.find("\n: ");
    const size_t data = buffer_.find("data: ");
    if (comment != std::string::npos && (data == std::string::npos || comment < data)) {
      ++comments_;
      buffer_.erase(0, comment + 3);
      continue;
    }
    if (data == std::string::npos) return std::nullopt;
    const size_t end = buffer_.find("\n\n", data);
    if (end == std::string::npos) return std::nullopt;
    // The event text runs from after "data: " to the blank line, and the buffer is cut past that
    // blank line.
    std::string text = buffer_.substr(data + 6, end - data - 6);
    buffer_.erase(0, end + 2);
    return text;
  }
}

std::optional<std::string> SseClient::next_event_text(int timeout_ms) {
  if (status(timeout_ms) == 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (auto text = take_buffered_event()) return text;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Once the deadline passes, poll is given 0, so fill only takes bytes already waiting.
    if (!fill(static_cast<int>(std::max<int64_t>(0, left.count())))) return std::nullopt;
  }
}

std::optional<nlohmann::json> SseClient::next_event(int timeout_ms) {
  auto text = next_event_text(timeout_ms);
  if (!text) return std::nullopt;
  // Parsing without exceptions yields a discarded value for text that is not JSON instead of
  // throwing.
  return nlohmann::json::parse(*text, nullptr, false);
}

}  // namespace tallyvane::testing
