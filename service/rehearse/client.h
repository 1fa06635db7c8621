// The rehearsal's HTTP client: the same endpoints, headers and sign-in as the
// console, over loopback. One Api per thread; each keeps its own connection.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace tallyvane::rehearse {

struct Answer {
  int status = 0;  // 0: no answer arrived (connection refused, dropped or timed out)
  nlohmann::json body;
  std::string text;
  bool answered() const { return status != 0; }
  bool ok() const { return status >= 200 && status < 300; }
};

class Api {
 public:
  Api(std::string host, int port, std::string token = {});
  Api(const Api& other) : Api(other.host_, other.port_, other.token_) {}

  // Signs in as a seeded account the way the console does: the approval page
  // approves a fresh S256 challenge, the code is exchanged with its verifier.
  // Returns the access token, or an empty text with `error` set.
  std::string sign_in(const std::string& email, std::string& error);
  void set_token(std::string token) { token_ = std::move(token); }
  const std::string& token() const { return token_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }

  Answer get(const std::string& path);
  // "POST", "PUT" or "PATCH" with a JSON body.
  Answer send(const std::string& method, const std::string& path, const nlohmann::json& body);
  // A PUT of raw bytes; the bearer token only when `bearer` is set.
  Answer put_bytes(const std::string& path, const std::string& bytes,
                   const httplib::Headers& headers, bool bearer);

 private:
  httplib::Client& client();
  httplib::Headers headers() const;

  std::string host_;
  int port_ = 0;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace tallyvane::rehearse
