// The failure every endpoint answers as {"error": "...", "code": "..."} with
// an HTTP status. Thrown anywhere below the routes; the route wrapper turns
// it into the answer.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyvane {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string message, std::string code = {})
      : std::runtime_error(std::move(message)), status_(status), code_(std::move(code)) {}
  int status() const { return status_; }
  const std::string& code() const { return code_; }

 private:
  int status_;
  std::string code_;
};

}  // namespace tallyvane
